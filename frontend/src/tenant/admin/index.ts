// The tenant administration panel as hosts mount it: the team room's right panel and the home
// entry both take `TenantManagementPanel` from here, with the built tabs registered.
import { registerTenantManagementTab } from './tabs';
import { ChannelsTab } from './channels/ChannelsTab';
import { ServiceSettingsTab } from './ServiceSettingsTab';
import { TeamHome } from './TeamHome';
import { EntryReasonsTab } from './entryReasons/EntryReasonsTab';
import { GatedBroadcastTab, GatedTagsTab } from './gatedTabs';
import { WebchatTab } from './webchat/WebchatTab';
import { QuotaTab } from './quota/QuotaTab';
import { RobotTab } from './robots/RobotTab';

registerTenantManagementTab({ id: 'settings', Content: TeamHome });
registerTenantManagementTab({ id: 'service', Content: ServiceSettingsTab });
registerTenantManagementTab({ id: 'channels', Content: ChannelsTab });
registerTenantManagementTab({ id: 'webchat', Content: WebchatTab });
registerTenantManagementTab({ id: 'entry', Content: EntryReasonsTab });
registerTenantManagementTab({ id: 'broadcast', Content: GatedBroadcastTab });
registerTenantManagementTab({ id: 'tags', Content: GatedTagsTab });
registerTenantManagementTab({ id: 'robot', Content: RobotTab });
registerTenantManagementTab({ id: 'quota', Content: QuotaTab });

export { TenantManagementPanel, type TenantManagementPanelProps } from './TenantManagementPanel';
export { registerTenantManagementTab, type TabId, type TabContentProps } from './tabs';
export type { PanelHost } from './panelTabStore';
