// Wires the chat feature into the application: the `chat` namespace, the messages screen, the
// account badge, the tenant switch, and its part of the account's session.
import { registerSessionPart, SCOPE_ENDS, type SessionEnd } from '@/session/accountSession';
import { registerViewScreen } from '@/host/screens';
import { lazyScreen } from '@/ui/lazyScreen';
import { registerSwitchParticipants } from '@/tenant/tenantSwitch';
import { registerChatNamespace } from './chatRepository';
import { installComposer } from './composer/installComposer';
import { installMessageActions } from './actions/installActions';
import { installMedia } from './media/installMedia';
import { setRoomOpener } from './composer';
import { installServiceFlow } from './service/installService';
import { openWindow } from './windows/windowActions';
import { registerSearchMessageOpener } from '@/search/searchNavigation';
import { openRoomAtMessage } from './windows/openAtMessage';
import {
  dropChatScope,
  reinitializeForScopeChange,
  resetChatStores,
  setTenantSwitchReinitializeSuppressed,
} from './roomList/scopeReset';
import { installIncomingPipeline } from './incoming';
import { installAccountBadge } from './incoming/accountBadge';
import { resetWindowPanels } from './windows/panelStore';
import { clearMessagesViewState } from './windows/viewState';

/** Windows, panels and the kept view state start over (tenant switch, logout). */
function forgetWindows(): void {
  resetWindowPanels();
  clearMessagesViewState();
}

/** Nothing of the previous account or tenant stays in the lists, windows and messages. */
function dropChat(end: SessionEnd): void {
  if (end === 'sign-out') resetChatStores();
  else dropChatScope();
  forgetWindows();
}

let installed = false;
let dropPart: (() => void) | null = null;

export function installChat(): void {
  if (installed) return;
  installed = true;
  registerChatNamespace();
  installIncomingPipeline();
  installAccountBadge();
  installComposer();
  installMedia();
  installMessageActions();
  setRoomOpener((roomId) => openWindow(roomId));
  registerSearchMessageOpener(openRoomAtMessage);
  installServiceFlow();
  registerViewScreen(
    'messages',
    lazyScreen(() => import('./ui/MessagesScreen')),
  );
  registerSwitchParticipants({
    suppressChatReinit: (suppressed) => setTenantSwitchReinitializeSuppressed(suppressed),
    // the session's drop has emptied the lists: the new tenant's are loaded
    reinitializeChat: () => {
      void reinitializeForScopeChange({
        preserveOpenWindows: false,
        source: 'sidebar-tenant-switch',
      });
    },
  });
  dropPart = registerSessionPart({ name: 'chat', ends: SCOPE_ENDS, drop: dropChat });
}

export function resetChatInstallForTests(): void {
  installed = false;
  dropPart?.();
  dropPart = null;
}
