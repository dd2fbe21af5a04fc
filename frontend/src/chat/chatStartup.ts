// Wires the chat feature into the application: the `chat` namespace, the messages screen, the
// tenant switch and the reset at logout.
import { viewScreens } from '@/app/routes';
import { registerSessionResetListener } from '@/auth/sessionReset';
import { registerSwitchParticipants } from '@/tenant/tenantSwitch';
import { registerChatNamespace } from './chatRepository';
import { installComposer } from './composer/installComposer';
import { installServiceFlow } from './service/installService';
import {
  reinitializeForScopeChange,
  resetChatStore,
  setTenantSwitchReinitializeSuppressed,
} from './chatStore';
import { MessagesScreen } from './ui/MessagesScreen';

let installed = false;

export function installChat(): void {
  if (installed) return;
  installed = true;
  registerChatNamespace();
  installComposer();
  installServiceFlow();
  viewScreens.messages = MessagesScreen;
  registerSwitchParticipants({
    suppressChatReinit: (suppressed) => setTenantSwitchReinitializeSuppressed(suppressed),
    reinitializeChat: () => {
      void reinitializeForScopeChange({
        preserveOpenWindows: false,
        source: 'sidebar-tenant-switch',
      });
    },
  });
  registerSessionResetListener((reason) => {
    if (reason === 'reset') resetChatStore();
  });
}

export function resetChatInstallForTests(): void {
  installed = false;
}
