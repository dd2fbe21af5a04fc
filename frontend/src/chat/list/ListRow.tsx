// One mounted row of a message list: the top slot, a date separator, the unread divider or a
// message with the quote of the message it replies to. Memoised: a scroll that only moves the
// viewport re-renders the list, not the rows it keeps mounted.
import { memo, type ReactNode } from 'react';
import { useRowTranslation } from '@/i18n/useRowTranslation';
import type { ChatMessage } from '../chatTypes';
import type { ListItem } from './listItems';
import { ReplyQuote } from './ReplyQuote';

export type MessageRowItem = Extract<ListItem, { kind: 'message' }>;

export interface ListRowProps {
  item: ListItem;
  flashed: boolean;
  /** The message a reply quotes, when it is loaded. */
  replyTarget: ChatMessage | undefined;
  topSlot: ReactNode;
  onDismissDivider(): void;
  renderMessage(item: MessageRowItem, highlighted: boolean): ReactNode;
}

export const ListRow = memo(function ListRow(props: ListRowProps) {
  const { t } = useRowTranslation('chat');
  const { item, flashed } = props;
  return (
    <div data-key={item.key} data-list-item={item.kind} className="flow-root">
      {item.kind === 'top' && props.topSlot}
      {item.kind === 'date' && (
        <p className="py-2 text-center text-xs text-slate-400" data-testid="date-separator">
          {item.day.kind === 'date' ? item.day.text : t(`windows.list.${item.day.kind}`)}
        </p>
      )}
      {item.kind === 'unread' && (
        <button
          type="button"
          className="my-2 flex w-full items-center gap-2 text-xs text-emerald-700"
          data-testid="unread-divider"
          onClick={props.onDismissDivider}
        >
          <span className="h-px flex-1 bg-emerald-200" />
          {t('windows.list.unreadDivider')}
          <span className="h-px flex-1 bg-emerald-200" />
        </button>
      )}
      {item.kind === 'message' && (
        <div
          data-row-id={item.message.id}
          // a quote stands over its reply's side
          className={`group/reply ${flashed ? 'rounded bg-amber-100 transition-colors' : ''}`}
        >
          {item.message.replyToId && <ReplyQuote target={props.replyTarget} />}
          {props.renderMessage(item, flashed)}
        </div>
      )}
    </div>
  );
});
