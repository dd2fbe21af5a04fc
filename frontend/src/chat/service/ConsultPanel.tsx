// The AI consult panel of a service room (a third of the window's height): the conversation with
// the robot, "AI 正在思考..." while a question waits, and on each reply sending it to the
// customer or quoting it into the composer, both closing the panel. Texts render as text.
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import type { ChatRoom } from '../chatTypes';
import { sendToRoom } from '../composer';
import { changeComposerText } from '../composer/composerStore';
import type { AiMessage } from './aiRules';
import { closeConsult, useConsultStore } from './consultStore';

export function ConsultPanel({ room }: { room: ChatRoom }) {
  const { t } = useTranslation('chat');
  const consult = useConsultStore((state) => state.byRoom[room.id]);
  if (!consult?.open) return null;
  const toRoom = (message: AiMessage) => {
    closeConsult(room.id);
    sendToRoom(room.id, { text: message.content }).catch(() =>
      toast.error(t('serviceWindow.ai.sendFailed')),
    );
  };
  const quote = (message: AiMessage) => {
    closeConsult(room.id);
    changeComposerText(room.id, message.content, message.content.length);
  };
  return (
    <section
      aria-label={t('serviceWindow.consult.title')}
      className="flex max-h-[33%] shrink-0 flex-col border-t bg-sky-50 px-3 py-2"
    >
      <header className="flex items-center text-xs">
        <h3 className="flex-1 font-medium">{t('serviceWindow.consult.title')}</h3>
        <button type="button" className="text-slate-500" onClick={() => closeConsult(room.id)}>
          {t('windows.closePanel')}
        </button>
      </header>
      <ul className="min-h-0 flex-1 overflow-y-auto">
        {consult.messages.map((message) => (
          <li
            key={message.id}
            data-testid="consult-message"
            className={`py-1 text-sm ${message.isAI ? '' : 'text-right'}`}
          >
            <span className="block text-xs text-slate-400">{message.senderName}</span>
            <p className="whitespace-pre-wrap">{message.content}</p>
            {message.isAI && (
              <span className="flex gap-2 text-xs">
                <button type="button" className="text-sky-700" onClick={() => toRoom(message)}>
                  {t('serviceWindow.consult.toRoom')}
                </button>
                <button type="button" className="text-sky-700" onClick={() => quote(message)}>
                  {t('serviceWindow.consult.quote')}
                </button>
              </span>
            )}
          </li>
        ))}
      </ul>
      {consult.sending && (
        <p className="text-xs text-slate-500">{t('serviceWindow.consult.thinking')}</p>
      )}
    </section>
  );
}
