// Centred lines: system texts, events and recalls; call events as a join button or a small pill
// with a phone icon.
import { Phone } from 'lucide-react';
import { useRowTranslation } from '@/i18n/useRowTranslation';
import type { ChatMessage } from '../../chatTypes';
import { messageMedia } from '../mediaSeam';

export function SystemLine({ text, testId = 'system-line' }: { text: string; testId?: string }) {
  return (
    <div data-testid={testId} className="my-2 flex justify-center">
      <span className="max-w-[80%] rounded bg-slate-100 px-2 py-0.5 text-center text-xs text-slate-500">
        {text}
      </span>
    </div>
  );
}

export function RecallLine() {
  const { t } = useRowTranslation('chat');
  return <SystemLine text={t('messages.recalled')} testId="recall-line" />;
}

/**
 * A call event, centred like the other event lines: a "CallCreate" line joins the call (outside
 * customer rooms), the others show their text beside a phone icon.
 */
export function CallLine({ message, canJoin }: { message: ChatMessage; canJoin: boolean }) {
  const { t } = useRowTranslation('chat');
  const text = message.event?.text ?? message.text;
  return (
    <div data-testid="call-line" data-message-id={message.id} className="my-2 flex justify-center">
      {message.event?.eventName === 'CallCreate' && canJoin ? (
        <button
          type="button"
          data-testid="call-join"
          className="flex max-w-[80%] items-center gap-2 rounded-full border border-slate-200 bg-white px-3 py-1 text-xs text-slate-600 hover:bg-slate-50"
          title={t('messages.joinCall')}
          onClick={() => messageMedia().joinCall(message)}
        >
          <Phone aria-hidden className="h-3.5 w-3.5 text-emerald-600" />
          {text}
        </button>
      ) : (
        <span
          data-testid="call-bubble"
          className="flex max-w-[80%] items-center gap-2 rounded-full bg-slate-100 px-3 py-0.5 text-xs text-slate-500"
        >
          <Phone aria-hidden className="h-3.5 w-3.5 text-slate-500" />
          {text}
        </span>
      )}
    </div>
  );
}
