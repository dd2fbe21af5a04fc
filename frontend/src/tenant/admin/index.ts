// The tenant administration panel as hosts mount it: the team room's right panel and the home
// entry both take `TenantManagementPanel` from here, with the built tabs registered.
import { registerTenantManagementTab } from './tabs';
import { ChannelsTab } from './channels/ChannelsTab';
import { ServiceSettingsTab } from './ServiceSettingsTab';
import { TeamHome } from './TeamHome';

registerTenantManagementTab({ id: 'settings', Content: TeamHome });
registerTenantManagementTab({ id: 'service', Content: ServiceSettingsTab });
registerTenantManagementTab({ id: 'channels', Content: ChannelsTab });

export { TenantManagementPanel, type TenantManagementPanelProps } from './TenantManagementPanel';
export { registerTenantManagementTab, type TabId, type TabContentProps } from './tabs';
export type { PanelHost } from './panelTabStore';
