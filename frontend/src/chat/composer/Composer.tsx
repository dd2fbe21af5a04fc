// The composer at the foot of a chat window: the text with its draft, Enter to send, mentions,
// the reply panel, the emoji and sticker panel, and the "more" panel (in a compact window one
// menu of the composer's tools and the window's entries instead).
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { useRoomListStore } from '../stores/roomListStore';
import { isServiceRoom, type RoomMember } from '../chatTypes';
import { sendMessage } from '../sending/sendMessage';
import {
  BusinessCardError,
  offerBusinessCard,
  sendBusinessCard,
  type BusinessCard,
} from './businessCard';
import {
  addComposerMention,
  changeCaret,
  changeComposerText,
  enterComposerRoom,
  offerLaterDraft,
  setReplyTarget,
  useComposerStore,
} from './composerStore';
import { EmojiPanel, useStickerPackageList } from './EmojiPanel';
import {
  insertMention,
  mentionQueryAt,
  roomTakesMentions,
  type MentionCandidate,
} from './mentions';
import { MentionPicker, shownCandidates } from './MentionPicker';
import { openMergeTarget, sendToRoom, type RoomSendHandler } from './sendToRoom';
import { stickerSendInput, type PickerSticker } from './stickers/stickerPicker';
import { useMentionCandidates } from './useMentionCandidates';
import { useComposerMedia } from '../uploads/useComposerMedia';
import { ReplyPanel } from './ReplyPanel';
import { ScreenshotButton, useScreenshotComposer } from './ScreenshotButton';
import { captureIntoComposer } from './composerScreenshot';
import { Menu, Mic } from 'lucide-react';
import { VoiceError, VoicePanel } from '../uploads/voice/VoicePanel';
import { cancelVoice, startVoice, useVoiceStore } from '../uploads/voice/voiceStore';

export interface ComposerProps {
  roomId: string;
  /** The window's read-only state and the text it shows instead of the placeholder. */
  readOnly?: boolean;
  readOnlyText?: string;
  /** The task room's placeholder. */
  placeholder?: string;
  /** The embedding page's own send (task rooms). */
  sendHandler?: RoomSendHandler;
  /** The task's member list, authoritative for mentions in task rooms. */
  taskMembers?: readonly RoomMember[];
  /** Offers "invite to a call" among the extra actions. */
  onInviteCall?: () => void;
  /** Pasted media is not taken (a task completed elsewhere). */
  pasteMediaDisabled?: boolean;
  /** A compact window: the composer's tools and the window's entries share one menu. */
  compact?: boolean;
  /** The window's entries of the compact menu. */
  windowMenu?: ComposerWindowMenu;
}

export interface ComposerMenuEntry {
  label: string;
  run(): void;
}

/** What a compact window adds to the composer's menu: AI suggestions, its details, its filter. */
export interface ComposerWindowMenu {
  aiSuggestion?: ComposerMenuEntry;
  details?: ComposerMenuEntry;
  filter?: ComposerMenuEntry;
}

type Panel = 'emoji' | 'more' | 'menu' | 'cards' | null;
const EMPTY_TEXT = { text: '', caret: 0, replyTo: null };

/** An Enter that sends: not with Shift or Ctrl, not while an input method composes. */
export function isSendingEnter(
  event: Pick<KeyboardEvent, 'key' | 'shiftKey' | 'ctrlKey' | 'keyCode' | 'nativeEvent'>,
): boolean {
  if (event.key !== 'Enter' || event.shiftKey || event.ctrlKey) return false;
  return !(event.nativeEvent as { isComposing?: boolean }).isComposing && event.keyCode !== 229;
}

type MenuEntry = ComposerMenuEntry & { key: string };

/** The entries of the "more" panel or of the compact menu, above the composer's right end. */
function PanelEntries(props: {
  entries: readonly MenuEntry[];
  testId: string;
  menu?: boolean;
  onChoose(entry: MenuEntry): void;
}) {
  return (
    <div
      role={props.menu ? 'menu' : undefined}
      className="absolute bottom-full right-2 z-20 mb-1 rounded border bg-white py-1 text-sm shadow"
      data-testid={props.testId}
    >
      {props.entries.map((entry) => (
        <button
          key={entry.key}
          type="button"
          role={props.menu ? 'menuitem' : undefined}
          data-entry={entry.key}
          className="block w-full px-3 py-1 text-left hover:bg-slate-100"
          onClick={() => props.onChoose(entry)}
        >
          {entry.label}
        </button>
      ))}
    </div>
  );
}

export function Composer({
  roomId,
  readOnly = false,
  readOnlyText,
  placeholder,
  sendHandler,
  taskMembers,
  onInviteCall,
  pasteMediaDisabled = false,
  compact = false,
  windowMenu,
}: ComposerProps) {
  const { t } = useTranslation('chat');
  const room = useRoomListStore((state) => state.roomSnapshotsById[roomId]);
  const draftText = room?.draftText;
  const { text, caret, replyTo } = useComposerStore((state) => state.byRoom[roomId] ?? EMPTY_TEXT);
  const field = useRef<HTMLTextAreaElement>(null);
  const [panel, setPanel] = useState<Panel>(null);
  const [cards, setCards] = useState<BusinessCard[]>([]);
  const stickers = useStickerPackageList(panel === 'emoji');
  const mediaSend = sendHandler ?? sendMessage;
  const media = useComposerMedia(roomId, { readOnly, send: mediaSend });
  const voice = useVoiceStore((state) => state.byRoom[roomId]);
  useEffect(() => () => cancelVoice(roomId), [roomId]);

  useEffect(() => {
    enterComposerRoom(roomId, useRoomListStore.getState().roomSnapshotsById[roomId]?.draftText);
    setPanel(null);
  }, [roomId]);
  useEffect(() => offerLaterDraft(roomId, draftText), [roomId, draftText]);
  useEffect(() => {
    if (!readOnly) return;
    setPanel(null);
    setReplyTarget(roomId, null);
  }, [readOnly, roomId]);
  useEffect(() => {
    const element = field.current;
    if (element && document.activeElement === element && element.selectionStart !== caret)
      element.setSelectionRange(caret, caret);
  }, [caret, text]);

  const typedQuery =
    !readOnly && room && roomTakesMentions(room) ? mentionQueryAt(text, caret) : null;
  // Escape closes the picker until the text or the caret moves on
  const [dismissedAt, setDismissedAt] = useState<string | null>(null);
  const query = typedQuery !== null && dismissedAt !== `${caret}:${text}` ? typedQuery : null;
  const candidates = useMentionCandidates(roomId, query !== null, taskMembers);
  const picking = shownCandidates(candidates.state, query);
  const [highlighted, setHighlighted] = useState(0);
  useEffect(() => setHighlighted(0), [query]);
  const merged = readOnly && Boolean(room?.mergeTargetRoomId);

  const send = () => {
    sendToRoom(roomId, { readOnly, sendHandler }).then(
      // the text stays in the composer: say why nothing went out
      (outcome) => outcome === 'in-flight' && toast.info(t('composer.stillSending')),
      (error: unknown) => toast.error(error instanceof Error ? error.message : String(error)),
    );
    field.current?.focus();
  };

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (merged) {
      event.preventDefault();
      openMergeTarget(roomId);
      return;
    }
    if (picking.length > 0 && pickerKey(event)) return;
    if (event.key !== 'Enter') return;
    if (event.ctrlKey && !event.shiftKey) {
      event.preventDefault();
      const element = event.currentTarget;
      const at = element.selectionStart;
      const next = `${text.slice(0, at)}\n${text.slice(element.selectionEnd)}`;
      changeComposerText(roomId, next, at + 1, { readOnly });
      return;
    }
    if (!isSendingEnter(event)) return;
    event.preventDefault();
    send();
  };

  /** The picker takes the arrows, Enter and Tab (pick the marked name) and Escape first. */
  const pickerKey = (event: KeyboardEvent<HTMLTextAreaElement>): boolean => {
    if ((event.nativeEvent as { isComposing?: boolean }).isComposing) return false;
    const step = { ArrowDown: 1, ArrowUp: -1 }[event.key];
    if (step !== undefined) {
      setHighlighted((at) => (at + step + picking.length) % picking.length);
    } else if (isSendingEnter(event) || event.key === 'Tab') {
      pick(picking[Math.min(highlighted, picking.length - 1)]!);
    } else if (event.key === 'Escape') {
      setDismissedAt(`${caret}:${text}`);
    } else {
      return false;
    }
    event.preventDefault();
    return true;
  };

  const pick = (candidate: MentionCandidate) => {
    const next = insertMention(text, caret, candidate);
    changeComposerText(roomId, next.text, next.caret, { readOnly });
    addComposerMention(roomId, candidate.mention);
    field.current?.focus();
  };

  const sendSticker = (sticker: PickerSticker) => {
    setPanel(null);
    try {
      const input = stickerSendInput(roomId, sticker);
      (sendHandler ?? sendMessage)(input).catch((error: unknown) => toast.error(String(error)));
    } catch (error) {
      toast.error(error instanceof Error ? error.message : String(error));
    }
  };

  const showCardError = (error: unknown) => {
    const message = error instanceof Error ? error.message : String(error);
    if (error instanceof BusinessCardError && error.tone === 'info') toast.info(message);
    else toast.error(message);
  };
  const offerCard = () => {
    if (!room) return;
    setPanel(null);
    offerBusinessCard(room, sendHandler ?? sendMessage).then((choice) => {
      if (choice.kind === 'pick') {
        setCards(choice.cards);
        setPanel('cards');
      }
    }, showCardError);
  };
  const inviteCall = onInviteCall;
  const moreEntries: MenuEntry[] = [
    { key: 'media', label: t('composer.morePanel.media'), run: media.pickMedia },
    { key: 'attachment', label: t('composer.morePanel.attachment'), run: media.pickAttachment },
    ...(room && isServiceRoom(room)
      ? [{ key: 'businessCard', label: t('composer.morePanel.businessCard'), run: offerCard }]
      : []),
    ...(inviteCall
      ? [{ key: 'inviteCall', label: t('calls.invitation.entry'), run: inviteCall }]
      : []),
  ];
  const screenshot = { roomId, readOnly, send: mediaSend, sendHandler };
  useScreenshotComposer(screenshot);
  // the compact window's one menu: AI suggestions, emoji, image, screenshot, details and filter,
  // then what the "more" panel holds besides the image
  const writable = (entries: MenuEntry[]) => (readOnly ? [] : entries);
  const compactEntries = [
    ...(windowMenu?.aiSuggestion ? [{ key: 'aiSuggestion', ...windowMenu.aiSuggestion }] : []),
    ...writable([
      { key: 'emoji', label: t('composer.emoji'), run: () => setPanel('emoji') },
      { key: 'sendImage', label: t('composer.compactMenu.sendImage'), run: media.pickMedia },
    ]),
    {
      key: 'screenshot',
      label: t('composer.screenshot'),
      run: () => void captureIntoComposer(screenshot),
    },
    ...(windowMenu?.details ? [{ key: 'details', ...windowMenu.details }] : []),
    ...(windowMenu?.filter ? [{ key: 'filter', ...windowMenu.filter }] : []),
    ...writable(moreEntries.filter((entry) => entry.key !== 'media')),
  ];
  const choose = (entry: MenuEntry) => {
    setPanel(null);
    entry.run();
  };

  return (
    <div className="relative border-t bg-white p-2" data-testid="composer">
      {replyTo && (
        <ReplyPanel target={replyTo} room={room} onClose={() => setReplyTarget(roomId, null)} />
      )}
      {query !== null && (
        <MentionPicker
          state={candidates.state}
          shown={picking}
          highlighted={highlighted}
          onPick={pick}
          onRetry={candidates.retry}
        />
      )}
      {panel === 'emoji' && (
        <EmojiPanel
          list={stickers.list}
          onPackageChange={stickers.update}
          onEmoji={(emoji) => {
            changeComposerText(roomId, `${text}${emoji}`, text.length + emoji.length, { readOnly });
            setPanel(null);
          }}
          onSticker={sendSticker}
        />
      )}
      {panel === 'more' && (
        <PanelEntries entries={moreEntries} testId="more-panel" onChoose={choose} />
      )}
      {panel === 'menu' && (
        <PanelEntries entries={compactEntries} testId="compact-menu" menu onChoose={choose} />
      )}
      {panel === 'cards' && room && (
        <div
          className="absolute bottom-full right-2 mb-1 rounded border bg-white text-sm shadow"
          data-testid="card-picker"
        >
          <p className="px-3 py-1 text-xs text-slate-500">{t('composer.businessCard.pick')}</p>
          {cards.map((card) => (
            <button
              key={card.id}
              type="button"
              className="block w-full px-3 py-1 text-left hover:bg-slate-100"
              onClick={() => {
                setPanel(null);
                sendBusinessCard(room, card, sendHandler ?? sendMessage).catch(showCardError);
              }}
            >
              {card.name ?? card.id}
            </button>
          ))}
        </div>
      )}
      {!readOnly && media.tray}
      <VoiceError roomId={roomId} />
      {media.inputs}
      <div className="flex items-end gap-2">
        {!readOnly && !compact && (
          <button
            type="button"
            aria-label={t('composer.emoji')}
            className="px-1 text-xl"
            onClick={() => setPanel(panel === 'emoji' ? null : 'emoji')}
          >
            😊
          </button>
        )}
        {voice && !readOnly ? (
          <VoicePanel roomId={roomId} phase={voice} send={sendHandler ?? sendMessage} />
        ) : (
          <textarea
            ref={field}
            rows={2}
            value={text}
            readOnly={readOnly}
            placeholder={readOnly ? readOnlyText : (placeholder ?? t('composer.placeholder'))}
            className="min-h-[40px] flex-1 resize-none rounded border px-2 py-1 text-sm outline-none"
            onChange={(event) =>
              changeComposerText(roomId, event.target.value, event.target.selectionStart, {
                readOnly,
              })
            }
            onSelect={(event) => {
              const element = event.currentTarget;
              if (element.selectionStart !== caret) changeCaret(roomId, element.selectionStart);
            }}
            onClick={() => merged && openMergeTarget(roomId)}
            onKeyDown={onKeyDown}
            onPaste={pasteMediaDisabled ? undefined : media.onPaste}
          />
        )}
        {!compact && <ScreenshotButton target={screenshot} />}
        {!readOnly && !voice && (
          <button
            type="button"
            aria-label={t('media.voice.record')}
            className="px-1 text-xl"
            onClick={() => void startVoice(roomId)}
          >
            <Mic size={18} aria-hidden />
          </button>
        )}
        {!readOnly && !compact && (
          <button
            type="button"
            aria-label={t('composer.more')}
            className="px-1 text-xl"
            onClick={() => setPanel(panel === 'more' ? null : 'more')}
          >
            ＋
          </button>
        )}
        {compact && (
          <button
            type="button"
            aria-label={t('composer.more')}
            aria-haspopup="menu"
            aria-expanded={panel === 'menu'}
            className="px-1 text-xl"
            onClick={() => setPanel(panel === 'menu' ? null : 'menu')}
          >
            <Menu size={18} aria-hidden />
          </button>
        )}
        <button
          type="button"
          className="rounded bg-sky-600 px-3 py-1 text-sm text-white disabled:opacity-50"
          disabled={(readOnly && !merged) || Boolean(voice)}
          onClick={send}
        >
          {t('composer.send')}
        </button>
      </div>
    </div>
  );
}
