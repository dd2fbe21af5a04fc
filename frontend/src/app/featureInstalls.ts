// The features beyond the sign-in: the real-time channel and the synchronisation, chat,
// customers, tasks, memos, search, mini apps, AI cards, integration apps and calls. This module
// is its own chunk, loaded through `loadFeatures` (./features.ts).
import { installRealtime } from '@/sync/installRealtime';
import { installChat } from '@/chat/chatStartup';
import { installSearch } from '@/search/searchStartup';
import { installTasks } from '@/tasks/taskStartup';
import { installTodos } from '@/todos/todoStartup';
import { installCalls } from '@/calls/callsStartup';
import { installCrm } from '@/crm/crmStartup';
import { installPexo } from '@/pexo/pexoStartup';
import { installAicard } from '@/aicard/aicardStartup';
import { installIntegrationApps } from '@/integrationApps/integrationAppsStartup';
import { installTenantPushes } from '@/tenant/tenantPushes';

export { startSocketSession } from '@/realtime/socketSession';
export { syncCrmData } from '@/sync/crmJobs';

/** Registers each feature's namespace, screens, push subscriptions, reset listeners and
 * tenant-switch parts. */
export function installFeatures(): void {
  installRealtime();
  installChat();
  installCrm();
  installTenantPushes();
  installTasks();
  installTodos();
  installSearch();
  installPexo();
  installAicard();
  installIntegrationApps();
  installCalls();
}
