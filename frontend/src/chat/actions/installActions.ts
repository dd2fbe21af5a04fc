// Registers the message actions in the context menu.
import { toast } from 'sonner';
import { translate } from '@/i18n';
import { registerMessageAction } from '../messages/messageActions';
import { copyMessageText, recallChatMessage, replyToMessage } from './basicActions';
import { openForwardDialog } from './forwardDialogStore';
import { forwardInputOf } from './forwardInputs';
import { shareChatMessage } from './shareMessage';

async function share(message: Parameters<typeof shareChatMessage>[0]): Promise<void> {
  try {
    const outcome = await shareChatMessage(message, translate('chat:actions.shareTitle'));
    if (outcome === 'copied') toast.success(translate('chat:actions.copied'));
    else if (outcome === 'notShareable') toast.error(translate('chat:actions.notShareable'));
    else if (outcome === 'unsupported') toast.error(translate('chat:actions.shareUnsupported'));
  } catch {
    toast.error(translate('chat:actions.shareFailed'));
  }
}

let removers: Array<() => void> = [];

export function installMessageActions(): void {
  if (removers.length) return;
  removers = [
    registerMessageAction({
      id: 'copy',
      rule: 'copy',
      label: 'actions.copy',
      run: async ({ message }) => {
        await copyMessageText(message);
      },
    }),
    registerMessageAction({
      id: 'reply',
      rule: 'reply',
      label: 'actions.reply',
      run: ({ message }) => {
        replyToMessage(message);
      },
    }),
    registerMessageAction({
      id: 'forward',
      rule: 'forward',
      label: 'actions.forward',
      run: ({ message }) => {
        if (!forwardInputOf(message, message.roomId))
          toast.error(translate('chat:actions.notForwardable'));
        else openForwardDialog(message);
      },
    }),
    registerMessageAction({
      id: 'share',
      rule: 'share',
      label: 'actions.share',
      run: ({ message }) => share(message),
    }),
    registerMessageAction({
      id: 'recall',
      rule: 'recall',
      label: 'actions.recall',
      run: ({ message }) => recallChatMessage(message).then(() => undefined),
    }),
  ];
}

export function uninstallMessageActions(): void {
  for (const remove of removers) remove();
  removers = [];
}
