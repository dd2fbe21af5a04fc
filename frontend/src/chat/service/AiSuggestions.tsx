// The AI suggestion panel above a service room's composer: collapsed it shows the newest, expanded
// the list (time, two lines until expanded); each can be sent to the customer or quoted into the
// composer, which closes the panel. Texts render as text.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { createLogger } from '@/lib/logger';
import type { ChatRoom } from '../chatTypes';
import { sendToRoom } from '../composer';
import { changeComposerText } from '../composer/composerStore';
import type { AiMessage } from './aiRules';
import {
  setSuggestionPanel,
  trackSuggestions,
  untrackSuggestions,
  useAiSuggestionStore,
} from './aiSuggestionStore';
import { aiAssistEligible, sessionIdOf } from './serviceRules';
import { currentMe } from './serviceScope';

const log = createLogger('ChatService');
const pad = (n: number) => String(n).padStart(2, '0');
const clock = (ms: number) => {
  const d = new Date(ms);
  return `${pad(d.getHours())}:${pad(d.getMinutes())}`;
};

function Suggestion({
  message,
  onSend,
  onQuote,
}: {
  message: AiMessage;
  onSend(): void;
  onQuote(): void;
}) {
  const { t } = useTranslation('chat');
  const [open, setOpen] = useState(false);
  return (
    <li className="border-b py-1 text-sm" data-testid="ai-suggestion">
      <div className="flex items-center gap-2 text-xs text-slate-400">
        <span>{message.senderName}</span>
        {message.timestamp > 0 && <time>{clock(message.timestamp)}</time>}
      </div>
      <p className={`whitespace-pre-wrap ${open ? '' : 'line-clamp-2'}`}>{message.content}</p>
      <div className="flex gap-2 text-xs">
        <button type="button" className="text-slate-500" onClick={() => setOpen((was) => !was)}>
          {t(open ? 'serviceWindow.ai.collapse' : 'serviceWindow.ai.expand')}
        </button>
        <button type="button" className="text-emerald-700" onClick={onSend}>
          {t('serviceWindow.ai.send')}
        </button>
        <button type="button" className="text-emerald-700" onClick={onQuote}>
          {t('serviceWindow.ai.quote')}
        </button>
      </div>
    </li>
  );
}

export function AiSuggestions({ room }: { room: ChatRoom }) {
  const { t } = useTranslation('chat');
  const eligible = aiAssistEligible(room, currentMe());
  const sessionId = sessionIdOf(room);
  const state = useAiSuggestionStore((store) => store.byRoom[room.id]);

  // a session reset empties the lists: an eligible room is tracked again
  const tracked = state !== undefined;
  useEffect(() => {
    if (eligible && sessionId) void trackSuggestions(room.id, sessionId);
    else untrackSuggestions(room.id);
  }, [eligible, sessionId, room.id, tracked]);

  if (!state || state.panel === 'closed') return null;
  const expanded = state.panel === 'expanded';
  const shown = expanded ? state.items : state.items.slice(-1);
  const close = () => setSuggestionPanel(room.id, 'closed');
  const send = (message: AiMessage) => {
    close();
    sendToRoom(room.id, { text: message.content }).catch((error: unknown) => {
      log.warn('AI suggestion not sent', { roomId: room.id, error: String(error) });
      toast.error(t('serviceWindow.ai.sendFailed'));
    });
  };
  const quote = (message: AiMessage) => {
    close();
    changeComposerText(room.id, message.content, message.content.length);
  };

  return (
    <section
      aria-label={t('serviceWindow.ai.title', { count: state.items.length })}
      className="max-h-64 shrink-0 overflow-y-auto border-t bg-emerald-50 px-3 py-2"
    >
      <header className="flex items-center gap-2 text-xs">
        <h3 className="flex-1 font-medium">
          {t('serviceWindow.ai.title', { count: state.items.length })}
        </h3>
        <button
          type="button"
          className="text-slate-500"
          onClick={() => setSuggestionPanel(room.id, expanded ? 'collapsed' : 'expanded')}
        >
          {t(expanded ? 'serviceWindow.ai.collapse' : 'serviceWindow.ai.expand')}
        </button>
        <button type="button" className="text-slate-500" onClick={close}>
          {t('windows.closePanel')}
        </button>
      </header>
      {state.items.length === 0 ? (
        <p className="py-1 text-xs text-slate-500">{t('serviceWindow.ai.empty')}</p>
      ) : (
        <ul>
          {shown.map((message) => (
            <Suggestion
              key={message.id}
              message={message}
              onSend={() => send(message)}
              onQuote={() => quote(message)}
            />
          ))}
        </ul>
      )}
    </section>
  );
}
