// One message in a chat window: a centred line or a bubble on its side with the name, channel
// badge, status, time, read receipt and context menu.
import { CircleAlert } from 'lucide-react';
import { useCallback, useMemo, useState, useSyncExternalStore, type ReactNode } from 'react';
import type { TFunction } from 'i18next';
import { useRowTranslation } from '@/i18n/useRowTranslation';
import { createLogger } from '@/lib/logger';
import { keptPerObject } from '@/lib/keptPerObject';
import { MESSAGE_TYPES, type ChatMessage, type ChatRoom } from '../chatTypes';
import { BubbleBoundary } from './BubbleBoundary';
import {
  displayNameOf,
  handoverActionText,
  isMine,
  isCustomerRoomOf,
  messageDisplayOf,
  type Viewer,
} from './displayModel';
import { menuEntriesFor, messageActionsVersion, subscribeMessageActions } from './messageActions';
import { MessageMenu, useMenuTrigger, type MenuPosition } from './MessageMenu';
import { applyDisplayView, rereadForViewer } from './messageViews';
import type { MessageActionId } from './menuRules';
import { displayTextOf, replyPreviewOf } from './previews';
import { usePlaceholders } from './usePlaceholders';
import { receiptOf } from './receipts';
import { useViewer } from './useViewer';
import { FileBubble } from './bubbles/FileBubble';
import { ImageBubble } from './bubbles/ImageBubble';
import { LocationBubble } from './bubbles/LocationBubble';
import { StickerBubble } from './bubbles/StickerBubble';
import { CallLine, RecallLine, SystemLine } from './bubbles/SystemLines';
import { TemplateBubble, type TemplateAction } from './bubbles/TemplateBubble';
import { TextBubble } from './bubbles/TextBubble';
import { VideoBubble } from './bubbles/VideoBubble';
import { VoiceBubble } from './bubbles/VoiceBubble';
import { ReceiptView } from './ReceiptView';
import { uploadKeyOfMessage } from '../uploads/uploadTasks';

const log = createLogger('MessageItem');

export interface MessageItemProps {
  message: ChatMessage;
  room: ChatRoom;
  previous?: ChatMessage;
  next?: ChatMessage;
  highlighted?: boolean;
  /** Search keyword marked in texts. */
  keyword?: string;
  /** Menu actions this window switches off. */
  disabledActions?: ReadonlySet<MessageActionId>;
  /** Overrides the built-in menu; called with the position of the right click or long press. */
  onContextMenu?(message: ChatMessage, at: MenuPosition): void;
  onResend?(message: ChatMessage): void;
  onDelete?(message: ChatMessage): void;
  onSubmitLink?(value: string, message: ChatMessage): void;
  onTemplateAction?(action: TemplateAction, message: ChatMessage): boolean;
  /** The viewer; taken from the session stores when absent. */
  viewer?: Viewer;
  /** The message this one replies to, quoted above the bubble. */
  replyTo?: ChatMessage;
  onReplyClick?(message: ChatMessage): void;
  /** The customer of a customer room, named on the customer's messages. */
  customer?: Viewer['customer'];
  now?: () => number;
}

const two = (value: number) => String(value).padStart(2, '0');
export const clockText = (ms: number) => {
  const date = new Date(ms);
  return `${two(date.getHours())}:${two(date.getMinutes())}`;
};

// What a row works out from its message, kept per message (and per room for the names): a list
// hands its mounted rows other messages as it scrolls, and asks again for the same ones on the
// way back and on each measurement round.
const memberNamesOf = keptPerObject(
  (room: ChatRoom, viewer: Viewer) => (id: string) =>
    room.members?.find((m) => m.memberId === id || m.userInfo?.id === id)?.userInfo?.name ??
    viewer.employeeNameOf?.(id),
);
const viewedFor = keptPerObject(
  (
    original: ChatMessage,
    serviceNumberId: string | undefined,
    nameOf: (id: string) => string | undefined,
    viewer: Viewer,
    t: TFunction,
  ) => {
    const viewed = applyDisplayView(original, serviceNumberId, (key, fallback) =>
      t(key, { defaultValue: fallback }),
    );
    return rereadForViewer(viewed, {
      nameOf,
      viewerIds: viewer.ownIds,
      bossOwnerId: viewer.bossOwnerId,
    });
  },
);
const displayFor = keptPerObject(messageDisplayOf);
const receiptFor = keptPerObject(receiptOf);
const clockFor = keptPerObject((_message: ChatMessage, createdAt: number) => clockText(createdAt));

function safePreview(message: ChatMessage): string {
  try {
    return displayTextOf(message);
  } catch {
    return '';
  }
}

/** One message; whatever fails while reading or drawing it shows its preview text instead. */
export function MessageItem(props: MessageItemProps) {
  return (
    <BubbleBoundary messageId={props.message.id} fallback={safePreview(props.message)}>
      {props.viewer ? (
        <MessageRow {...props} viewer={props.viewer} />
      ) : (
        <SessionViewerRow {...props} />
      )}
    </BubbleBoundary>
  );
}

/** A message whose viewer comes from the session stores. */
function SessionViewerRow(props: MessageItemProps) {
  return <MessageRow {...props} viewer={useViewer()} />;
}

function MessageRow(props: MessageItemProps & { viewer: Viewer }) {
  const baseViewer = props.viewer;
  const viewer = useMemo(
    () => (props.customer ? { ...baseViewer, customer: props.customer } : baseViewer),
    [baseViewer, props.customer],
  );
  const { t } = useRowTranslation('chat');
  const { message: original, room } = props;
  const nameOf = memberNamesOf(room, viewer);
  const message = viewedFor(original, room.serviceNumberId, nameOf, viewer, t);
  const display = displayFor(message, room, viewer, props.previous);
  // the menu belongs to the message it was opened on: a list that hands this row another message
  // while it scrolls shows no menu of the one before
  const [menu, setMenu] = useState<{ id: string; at: MenuPosition } | null>(null);
  const menuAt = menu && menu.id === original.id ? menu.at : null;
  useSyncExternalStore(subscribeMessageActions, messageActionsVersion);
  const now = props.now ?? Date.now;
  const entries = menuAt
    ? menuEntriesFor(message, room, { mine: display.mine, now: now() }, props.disabledActions)
    : [];
  const openMenu = useCallback(
    (at: MenuPosition) => {
      if (props.onContextMenu) props.onContextMenu(message, at);
      else setMenu({ id: original.id, at });
    },
    [props, message, original.id],
  );
  const trigger = useMenuTrigger(openMenu);
  const closeMenu = useCallback(() => setMenu(null), []);

  if (display.form === 'hidden') return null;
  if (display.form === 'call')
    return <CallLine message={message} canJoin={!isCustomerRoomOf(room)} />;
  if (display.form === 'system')
    return message.type === 'recall' ? (
      <RecallLine />
    ) : (
      <SystemLine text={message.event?.text ?? message.text} />
    );

  const bubble = (
    <BubbleBoundary messageId={message.id} fallback={displayTextOf(message)}>
      {display.form === 'text' ? (
        <TextFrame mine={display.mine}>
          <TextBubble
            message={message}
            text={message.text}
            keyword={props.keyword}
            nameOf={nameOf}
          />
        </TextFrame>
      ) : (
        <BubbleBody
          {...props}
          message={message}
          mine={display.mine}
          nameOf={nameOf}
          viewer={viewer}
        />
      )}
    </BubbleBoundary>
  );
  const failed = message.status === 'failed' || message.status === 'cancelled';
  const upload = uploadKeyOfMessage(message) !== undefined;
  return (
    <div
      data-message-id={message.id}
      data-side={display.mine ? 'mine' : 'other'}
      className={`flex gap-2 px-3 ${display.groupStart ? 'mt-3' : 'mt-1'} ${display.mine ? 'flex-row-reverse' : ''} ${props.highlighted ? 'bg-amber-50' : ''}`}
    >
      <div className="w-8 shrink-0">
        {display.groupStart && (
          <div
            data-testid="message-avatar"
            className="flex h-8 w-8 items-center justify-center rounded-full bg-slate-300 text-xs text-white"
          >
            {display.avatarText}
          </div>
        )}
      </div>
      <div
        className={`flex min-w-0 max-w-[75%] flex-col ${display.mine ? 'items-end' : 'items-start'}`}
      >
        {(display.senderLabel || display.channelBadge) && (
          <div className="mb-0.5 flex items-center gap-1 text-xs text-slate-500">
            {display.senderLabel && <span data-testid="sender-name">{display.senderLabel}</span>}
            {display.channelBadge && (
              <span data-testid="channel-badge" className="rounded bg-slate-200 px-1 text-[10px]">
                {display.channelBadge}
              </span>
            )}
          </div>
        )}
        {props.replyTo && (
          <ReplyQuote
            quoted={props.replyTo}
            name={displayNameOf(props.replyTo, room, viewer, isMine(props.replyTo, room, viewer))}
            onClick={props.onReplyClick}
          />
        )}
        <div className="flex items-end gap-1" {...trigger}>
          {bubble}
        </div>
        <div className="mt-0.5 flex items-center gap-1 text-[10px] text-slate-400">
          {display.mine && message.status === 'sending' && (
            <span
              data-testid="sending-spinner"
              className="inline-block h-3 w-3 animate-spin rounded-full border border-slate-400 border-t-transparent"
            />
          )}
          {display.mine && message.status === 'failed' && (
            <CircleAlert data-testid="failed-icon" aria-hidden className="h-3 w-3 text-red-500" />
          )}
          <span>{clockFor(message, message.createdAt)}</span>
          {display.mine && <ReceiptView receipt={receiptFor(message, room, viewer.ownIds)} />}
        </div>
        {display.mine && failed && (
          <div className="mt-0.5 flex items-center gap-2 text-xs">
            <span className="text-red-500">
              {message.status === 'failed'
                ? t('messages.status.failed')
                : upload
                  ? t('media.upload.cancelled')
                  : t('messages.status.cancelled')}
            </span>
            {props.onDelete && (
              <button type="button" className="underline" onClick={() => props.onDelete?.(message)}>
                {t('messages.status.delete')}
              </button>
            )}
            {props.onResend && (
              <button type="button" className="underline" onClick={() => props.onResend?.(message)}>
                {upload ? t('media.upload.retry') : t('messages.status.resend')}
              </button>
            )}
          </div>
        )}
      </div>
      {menuAt && entries.length > 0 && (
        <MessageMenu at={menuAt} entries={entries} target={{ message, room }} onClose={closeMenu} />
      )}
    </div>
  );
}

function ReplyQuote({
  quoted,
  name,
  onClick,
}: {
  quoted: ChatMessage;
  name: string;
  onClick?(message: ChatMessage): void;
}) {
  const placeholders = usePlaceholders();
  return (
    <button
      type="button"
      data-testid="reply-quote"
      className="mb-1 max-w-full truncate rounded border-l-2 border-slate-400 bg-slate-100 px-2 py-0.5 text-left text-xs text-slate-500"
      onClick={() => onClick?.(quoted)}
    >
      {name}: {replyPreviewOf(quoted, placeholders)}
    </button>
  );
}

function TextFrame({ mine, children }: { mine: boolean; children: ReactNode }) {
  return (
    <div
      className={`rounded-lg ${mine ? 'bg-sky-100 px-3 py-2' : 'border border-slate-200 bg-white px-[11px] py-[7px]'}`}
    >
      {children}
    </div>
  );
}

function BubbleBody(
  props: MessageItemProps & {
    mine: boolean;
    nameOf: (id: string) => string | undefined;
    viewer: Viewer;
  },
) {
  const { message, room, mine, nameOf, viewer } = props;
  // the bubbles that keep state of their own (media, downloads) are keyed by their message, so a
  // row handed another message starts them afresh; the text bubbles keep their elements
  if (!MESSAGE_TYPES.has(message.type))
    log.info('unknown message type shown as text', message.type);
  switch (message.type) {
    case 'image':
      return <ImageBubble key={message.id} message={message} />;
    case 'video':
      return <VideoBubble key={message.id} message={message} />;
    case 'voice':
      return <VoiceBubble key={message.id} message={message} />;
    case 'file':
      return <FileBubble key={message.id} message={message} />;
    case 'sticker':
      return <StickerBubble key={message.id} message={message} />;
    case 'location':
      return <LocationBubble key={message.id} message={message} />;
    case 'template': {
      const team = room.roomType === 'SERVICE_MEMBER';
      const labelOf = (action: TemplateAction) => {
        if (!team || action.code !== 'TRANSFER_PROCESS_PENDING_ACTION') return action.text;
        const data = action.data as Record<string, unknown> | undefined;
        const sponsorId = typeof data?.sponsorId === 'string' ? data.sponsorId : undefined;
        return handoverActionText(sponsorId, viewer);
      };
      return (
        <TemplateBubble
          key={message.id}
          message={message}
          labelOf={labelOf}
          onAction={props.onTemplateAction}
        />
      );
    }
    case 'event':
      return (
        <TextFrame mine={mine}>
          <TextBubble message={message} />
        </TextFrame>
      );
    default:
      return (
        <TextFrame mine={mine}>
          <TextBubble
            message={message}
            keyword={props.keyword}
            nameOf={nameOf}
            onSubmitLink={props.onSubmitLink}
          />
        </TextFrame>
      );
  }
}
