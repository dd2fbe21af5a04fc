// Centred lines: system texts, events and recalls; call events as a join button or a small bubble.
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

/** A call event: "CallCreate" joins the call (outside customer rooms), others show their text. */
export function CallBubble({ message, canJoin }: { message: ChatMessage; canJoin: boolean }) {
  const { t } = useRowTranslation('chat');
  const text = message.event?.text ?? message.text;
  if (message.event?.eventName === 'CallCreate' && canJoin)
    return (
      <button
        type="button"
        data-testid="call-join"
        className="flex items-center gap-2 rounded-lg border border-slate-200 bg-white px-[11px] py-[7px] text-sm"
        title={t('messages.joinCall')}
        onClick={() => messageMedia().joinCall(message)}
      >
        <Phone aria-hidden className="h-4 w-4 text-emerald-600" />
        {text}
      </button>
    );
  return (
    <div
      data-testid="call-bubble"
      className="flex items-center gap-2 rounded-lg border border-slate-200 bg-white px-[11px] py-[5px] text-xs"
    >
      <Phone aria-hidden className="h-3.5 w-3.5 text-slate-500" />
      {text}
    </div>
  );
}
