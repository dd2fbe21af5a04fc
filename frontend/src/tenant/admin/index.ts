// The tenant administration panel as hosts mount it: the team room's right panel and the home
// entry both take `TenantManagementPanel` from here, with the built tabs registered.
import { registerTenantManagementTab } from './tabs';
import { ChannelsTab } from './channels/ChannelsTab';
import { ServiceSettingsTab } from './ServiceSettingsTab';
import { TeamHome } from './TeamHome';
import { BroadcastTab } from './broadcasts/BroadcastTab';
import { EntryReasonsTab } from './entryReasons/EntryReasonsTab';
import { TagsTab } from './tags/TagsTab';
import { WebchatTab } from './webchat/WebchatTab';

registerTenantManagementTab({ id: 'settings', Content: TeamHome });
registerTenantManagementTab({ id: 'service', Content: ServiceSettingsTab });
registerTenantManagementTab({ id: 'channels', Content: ChannelsTab });
registerTenantManagementTab({ id: 'webchat', Content: WebchatTab });
registerTenantManagementTab({ id: 'entry', Content: EntryReasonsTab });
registerTenantManagementTab({ id: 'broadcast', Content: BroadcastTab });
registerTenantManagementTab({ id: 'tags', Content: TagsTab });

export { TenantManagementPanel, type TenantManagementPanelProps } from './TenantManagementPanel';
export { registerTenantManagementTab, type TabId, type TabContentProps } from './tabs';
export type { PanelHost } from './panelTabStore';
