// The tenant administration panel as hosts mount it: the team room's right panel and the home
// entry both take `TenantManagementPanel` from here, with the built tabs registered.
import { registerTenantManagementTab } from './tabs';
import { ServiceSettingsTab } from './ServiceSettingsTab';
import { TeamHome } from './TeamHome';

registerTenantManagementTab({ id: 'settings', Content: TeamHome });
registerTenantManagementTab({ id: 'service', Content: ServiceSettingsTab });

export { TenantManagementPanel, type TenantManagementPanelProps } from './TenantManagementPanel';
export { registerTenantManagementTab, type TabId, type TabContentProps } from './tabs';
export type { PanelHost } from './panelTabStore';
