// The reader of structured message content: events with their texts, postbacks, handover process
// cards, templates and plain text, in that order.
import { parseObject } from '@/lib/objectText';
import { HANDOVER_EVENTS } from '@/realtime/pushCatalogue';
import { isCustomerSourceType, type MessageEvent, type MessageTemplate } from './chatTypes';

type Raw = Record<string, unknown>;

export const isRecord = (value: unknown): value is Raw =>
  Boolean(value) && typeof value === 'object' && !Array.isArray(value);

export const nonBlank = (value: unknown): string | undefined =>
  typeof value === 'string' && value.trim() !== '' ? value : undefined;

/** The chat modules read nested records through here. */
export { parseObject };

const PLACEHOLDER_NAMES = new Set(['系統', '系统', '客服', '未知用戶', '未知用户', 'Lumo小助手']);

export interface ContentContext {
  senderName?: string;
  senderId?: string;
  sourceType?: string;
  /** The boss service number owner: its stop messages carry no duration. */
  bossOwnerId?: string;
  /** Names of agents and members by id (room members, employees, service-number members). */
  nameOf?: (id: string) => string | undefined;
  now?: number;
  /** The viewer's own ids: card actions limited to some employees are read for them. */
  viewerIds?: ReadonlySet<string>;
}

export interface ReadContent {
  kind: 'event' | 'text' | 'template';
  text: string;
  event?: MessageEvent;
  template?: MessageTemplate;
  quickReply?: boolean;
}

/** The handover reason codes in their offered order, with their texts. */
export const HANDOVER_REASONS: Record<string, string> = {
  not_familiar: '此專業我不熟悉，請同事接手',
  previous_colleague: '給之前互動的同事接手',
  must_leave: '我有事必須離席',
  customer_complaint: '客戶抱怨，需要支援',
  too_busy: '忙碌中，需要同事接手服務',
};

export const handoverReasonText = (code: string) => HANDOVER_REASONS[code] ?? code;

function personName(
  content: Raw,
  ctx: ContentContext,
  keys: readonly string[],
  idKeys: readonly string[],
) {
  for (const key of keys) {
    const name = nonBlank(content[key]);
    if (name && !PLACEHOLDER_NAMES.has(name.trim())) return name;
  }
  for (const key of idKeys) {
    const id = nonBlank(content[key]);
    const name = id ? directoryName(id, ctx) : undefined;
    if (name) return name;
  }
  return undefined;
}

/** Assistant ids are written with both spellings of their prefix. */
const ASSISTANT_PREFIXES = ['Asst_', 'Assst_'] as const;

export function assistantIdVariants(id: string): string[] {
  const prefix = ASSISTANT_PREFIXES.find((p) => id.startsWith(p));
  if (!prefix) return [id];
  const suffix = id.slice(prefix.length);
  return [id, ...ASSISTANT_PREFIXES.filter((p) => p !== prefix).map((p) => p + suffix)];
}

function directoryName(id: string, ctx: ContentContext): string | undefined {
  for (const variant of assistantIdVariants(id)) {
    const name = ctx.nameOf?.(variant);
    if (name && !PLACEHOLDER_NAMES.has(name.trim())) return name;
  }
  return undefined;
}

/** Names of a list field: texts, objects with a name or an id, or ids resolved by the directory. */
function namesOf(
  content: Raw,
  ctx: ContentContext,
  nameKeys: readonly string[],
  idKeys: readonly string[],
): string[] {
  const listOf = (value: unknown): unknown[] => {
    if (Array.isArray(value)) return value;
    if (typeof value === 'string' && value.trim().startsWith('[')) {
      try {
        const parsed: unknown = JSON.parse(value);
        return Array.isArray(parsed) ? parsed : [];
      } catch {
        return [];
      }
    }
    return nonBlank(value) ? [value] : [];
  };
  const usable = (name: string | undefined) =>
    name && !PLACEHOLDER_NAMES.has(name.trim()) ? name : undefined;
  for (const key of nameKeys) {
    const names = listOf(content[key])
      .map((entry) =>
        isRecord(entry)
          ? (usable(nonBlank(entry.name)) ??
            (nonBlank(entry.id) ? directoryName(entry.id as string, ctx) : undefined))
          : usable(nonBlank(entry)),
      )
      .filter((name): name is string => Boolean(name));
    if (names.length > 0) return names;
  }
  for (const key of idKeys) {
    const ids = listOf(content[key]).filter((id): id is string => Boolean(nonBlank(id)));
    if (ids.length > 0) return ids.map((id) => directoryName(id, ctx) ?? id);
  }
  return [];
}

const two = (value: number) => String(Math.max(0, Math.floor(value))).padStart(2, '0');

/** Minutes and seconds (hours too from one hour on) between two times in milliseconds. */
export function durationText(fromMs: number, toMs: number): string {
  const seconds = Math.max(0, Math.floor((toMs - fromMs) / 1000));
  const hours = Math.floor(seconds / 3600);
  const rest = `${two((seconds % 3600) / 60)}:${two(seconds % 60)}`;
  return hours > 0 ? `${two(hours)}:${rest}` : rest;
}

/** Whole minutes and seconds, two digits at least each: 75:30 for an hour and a quarter. */
function minutesSecondsText(fromMs: number, toMs: number): string {
  const seconds = Math.max(0, Math.floor((toMs - fromMs) / 1000));
  return `${two(seconds / 60)}:${two(seconds % 60)}`;
}

const numberOf = (value: unknown): number | undefined => {
  if (typeof value === 'number' && Number.isFinite(value)) return value;
  if (typeof value === 'string' && value.trim() && Number.isFinite(Number(value)))
    return Number(value);
  return undefined;
};

/** A call's length in seconds: its duration field, else its start and end times. */
function callSeconds(content: Raw): number | undefined {
  for (const key of ['duration', 'callDuration', 'durationSeconds']) {
    const seconds = numberOf(content[key]);
    if (seconds !== undefined) return seconds;
  }
  const start = numberOf(content.startTime);
  const end = numberOf(content.endTime);
  return start !== undefined && end !== undefined ? (end - start) / 1000 : undefined;
}

/** The handover request sentence of a "TransferStart" card or event. */
export function handoverSentence(inner: Raw, ctx: ContentContext): string {
  const sponsor =
    personName(inner, ctx, ['sponsorName'], ['sponsorId', 'acceptorId']) ?? '未知客服';
  const room = nonBlank(inner.roomName) ?? '當前會話';
  const reasonCode = nonBlank(inner.reason);
  const reason = reasonCode ? handoverReasonText(reasonCode) : '未提供';
  return `${sponsor} 提出了服務換手，${room} 需要接續處理。換手原因：${reason}。請團隊成員留意接續處理。`;
}

function textContaining(content: Raw, words: readonly string[]): string | undefined {
  const text = nonBlank(content.text) ?? nonBlank(content.message);
  return text && words.some((word) => text.includes(word)) ? text : undefined;
}

const TARGET_NAME_KEYS = ['memberNames', 'targetNames', 'names', 'members', 'targets'] as const;
const TARGET_ID_KEYS = ['memberIds', 'targetIds', 'memberId', 'targetId'] as const;
const INVITER_NAME_KEYS = ['inviterName', 'operatorName'] as const;
const INVITER_ID_KEYS = ['inviterId', 'operatorId'] as const;
const OPERATOR_NAME_KEYS = ['operatorName', 'inviterName'] as const;
const OPERATOR_ID_KEYS = ['operatorId', 'inviterId'] as const;

function eventText(name: string, content: Raw, ctx: ContentContext): string {
  const agent = () =>
    personName(
      content,
      ctx,
      ['agentName', 'acceptorName', 'senderName'],
      ['agentId', 'acceptorId', 'senderId'],
    ) ??
    personName(
      { senderName: ctx.senderName, senderId: ctx.senderId },
      ctx,
      ['senderName'],
      ['senderId'],
    );
  const room = nonBlank(content.roomName) ?? '當前會話';
  switch (name) {
    case 'MessageRetract':
      return '已收回訊息';
    case 'CallCreate':
      return '發起了語音通話';
    case 'CallCancel':
      return isCustomerSourceType(ctx.sourceType) ? '通話已取消' : '';
    case 'CallReject':
      return isCustomerSourceType(ctx.sourceType) ? '通話已拒絕' : '';
    case 'CallEnd': {
      const ended = isCustomerSourceType(ctx.sourceType) ? '通話已結束' : '語音通話已結束';
      const seconds = callSeconds(content);
      const length = seconds === undefined ? '00:00' : durationText(0, seconds * 1000);
      return length === '00:00' ? ended : `${ended} ${length}`;
    }
    case 'CallTimeout':
      return '通話未接聽';
    case 'SessionStart':
      return `${nonBlank(content.channel) ?? '未知渠道'}進線`;
    case 'AgentStart': {
      const who = agent();
      return who ? `${who}開始服務` : '';
    }
    case 'AgentStop': {
      const who = agent() ?? '';
      const start = numberOf(content.serviceTime);
      const agentId = nonBlank(content.agentId) ?? ctx.senderId;
      if (start === undefined || (ctx.bossOwnerId && agentId === ctx.bossOwnerId))
        return `${who}結束服務`;
      const end = numberOf(content.endTime) ?? ctx.now ?? Date.now();
      return `${who}結束服務 服務時長 ${minutesSecondsText(start, end)}`;
    }
    case 'Timeout':
      return '服務超時 結束服務';
    case 'RobotActive':
      return '機器人開始服務';
    case 'RobotStop':
      return '機器人結束服務';
    case 'SessionAutoTransfer': {
      const who = agent();
      return who ? `當前客戶已自動分配給${who}秘書` : '當前客戶已自動分配給客服';
    }
    case 'SessionMakeTransfer': {
      const who = agent();
      return who ? `${who}強制接手服務` : '客服已強制接手服務';
    }
    case 'SessionTransfer': {
      const who = agent();
      return who ? `${who}主動接手服務` : '客服已主動接手服務';
    }
    case HANDOVER_EVENTS.start:
      if (
        nonBlank(content.sponsorName) ||
        nonBlank(content.sponsorId) ||
        nonBlank(content.roomName)
      )
        return handoverSentence(content, ctx);
      return textContaining(content, ['服務換手', '接續處理']) ?? '有新的服務換手請求';
    case HANDOVER_EVENTS.cancel:
      return nonBlank(content.roomName)
        ? `${room} 已取消換手，將由原服務人員繼續跟進。`
        : (textContaining(content, ['取消換手']) ?? '已取消換手');
    case HANDOVER_EVENTS.complete: {
      const acceptor = personName(content, ctx, ['acceptorName'], ['acceptorId']);
      if (nonBlank(content.roomName) && acceptor) return `${room} 已由 ${acceptor} 接手。`;
      return textContaining(content, ['接手']) ?? '已完成換手';
    }
    case 'AgentActive':
    case 'DistributeActive':
      return '';
    case 'AppointChannelSwitch':
      return (
        nonBlank(content.message) ??
        `客服人員已將對話切換至 ${nonBlank(content.channel) ?? '未知'} 管道`
      );
    case 'RoomDismiss':
      return '群組已解散';
    case 'LineGroupContactAdd':
      return `${personName(content, ctx, ['name', 'contactName'], ['contactId']) ?? ''}加入聊天`;
    case 'LineGroupContactRemove':
      return `${personName(content, ctx, ['name', 'contactName'], ['contactId']) ?? ''}退出聊天`;
    case 'RoomMemberExit':
      return `${personName(content, ctx, ['name', 'memberName'], ['memberId']) ?? ''}退出了聊天`;
    case 'RoomMemberAdd': {
      const targets = namesOf(content, ctx, TARGET_NAME_KEYS, TARGET_ID_KEYS);
      const inviter = personName(content, ctx, INVITER_NAME_KEYS, INVITER_ID_KEYS) ?? '有人';
      return `${inviter}邀請${targets.join(' ')}加入聊天`;
    }
    case 'RoomMemberDelete': {
      const names = namesOf(content, ctx, TARGET_NAME_KEYS, TARGET_ID_KEYS);
      if (names.length === 0) return '有成員已被移出了聊天室';
      const operator = personName(content, ctx, OPERATOR_NAME_KEYS, OPERATOR_ID_KEYS);
      return operator
        ? `${names.join('、')}已被${operator}移出了聊天室`
        : `${names.join('、')}已被移出了聊天室`;
    }
    case 'RoomMemberAddManager':
    case 'RoomMemberRemoveManager': {
      const targets = namesOf(content, ctx, TARGET_NAME_KEYS, TARGET_ID_KEYS);
      const operator = personName(content, ctx, OPERATOR_NAME_KEYS, OPERATOR_ID_KEYS);
      if (!operator || targets.length === 0) return '管理員權限已更新';
      return name === 'RoomMemberAddManager'
        ? `${operator} 將 ${targets.join('、')} 設為管理員`
        : `${operator} 移除了 ${targets.join('、')} 的管理員權限`;
    }
    case 'RoomOwnerTransfer': {
      const previous = personName(
        content,
        ctx,
        ['previousOwnerName', 'oldOwnerName', 'fromName'],
        ['previousOwnerId', 'oldOwnerId', 'fromId'],
      );
      const next = personName(
        content,
        ctx,
        ['nextOwnerName', 'newOwnerName', 'ownerName', 'toName'],
        ['nextOwnerId', 'newOwnerId', 'ownerId', 'toId'],
      );
      if (previous && next) return `${previous} 將負責人轉移給 ${next}`;
      return next ? `${next} 已成為負責人` : '負責人已轉移';
    }
    default:
      return nonBlank(content.text) ?? name;
  }
}

function eventNameOf(content: Raw): { name: string; fields: Raw } | null {
  const direct = nonBlank(content.eventName) ?? nonBlank(content.event);
  const inner = parseObject(content.content);
  const nested = inner ? { ...inner, ...(parseObject(inner.content) ?? {}) } : null;
  const name =
    direct ??
    (nested
      ? (nonBlank(nested.eventName) ?? nonBlank(nested.event) ?? nonBlank(nested.status))
      : undefined);
  if (!name) return null;
  return { name: name.trim(), fields: { ...content, ...(nested ?? {}) } };
}

const CARD_FINAL: Record<string, string> = { Make: 'Complete', RobotMake: 'Complete' };
export const cardStatusOf = (status: unknown): string => {
  const text = nonBlank(status) ?? 'Start';
  return CARD_FINAL[text] ?? text;
};

function displayStatusText(value: unknown): string | undefined {
  const text = nonBlank(value);
  if (!text) return undefined;
  const code = text.trim().toLowerCase();
  if (['cancel', 'cancelled', 'canceled'].includes(code)) return '已取消';
  if (['complete', 'completed', 'make', 'robotmake'].includes(code)) return '已接手';
  return text;
}

const idList = (value: unknown): string[] =>
  Array.isArray(value) ? value.filter((id): id is string => typeof id === 'string') : [];

/** Whether an action's private data lets the viewer see it; no rule lets everyone see it. */
function visibleToViewer(privateData: unknown, ctx: ContentContext): boolean {
  const data = parseObject(privateData);
  if (!data) return true;
  const viewer = [...(ctx.viewerIds ?? [])];
  const type = nonBlank(data.visibilityType) ?? nonBlank(data.visibility);
  const listed = idList(data.employeeIds ?? data.memberIds ?? data.ids);
  const include = type === 'IncludeEmployees' ? listed : idList(data.IncludeEmployees);
  const exclude = type === 'ExcludeEmployees' ? listed : idList(data.ExcludeEmployees);
  if (type === 'IncludeEmployees' || data.IncludeEmployees !== undefined)
    if (!viewer.some((id) => include.includes(id))) return false;
  return !viewer.some((id) => exclude.includes(id));
}

/** The card's own "EXECUTE_CARD_ACTION" actions the viewer may see, as process actions. */
function cardActionsOf(inner: Raw, ctx: ContentContext): Array<Record<string, unknown>> {
  const raw = Array.isArray(inner.actions) ? inner.actions.filter(isRecord) : [];
  return raw
    .filter((action) => action.code === 'EXECUTE_CARD_ACTION')
    .filter((action) => visibleToViewer(action.privateData, ctx))
    .flatMap((action, index) => {
      const text =
        nonBlank(action.title) ??
        nonBlank(action.label) ??
        nonBlank(action.text) ??
        nonBlank(action.name);
      if (!text) return [];
      return [
        {
          id: nonBlank(action.id) ?? `template-action-${index}`,
          text,
          code: 'EXECUTE_PROCESS_ACTION',
          data: { postbackData: action.postbackData ?? parseObject(action.data)?.postbackData },
        },
      ];
    });
}

function handoverCard(inner: Raw, ctx: ContentContext): MessageTemplate {
  const status = cardStatusOf(inner.status);
  const template: MessageTemplate = { title: '服務換手', subtitle: handoverSentence(inner, ctx) };
  const shown = displayStatusText(inner.displayStatus);
  if (status === 'Cancel') template.statusBadge = { text: shown ?? '已取消', tone: 'muted' };
  else if (status === 'Complete')
    template.statusBadge = { text: shown ?? '已接手', tone: 'success' };
  if (status === 'Start') {
    const own = cardActionsOf(inner, ctx);
    if (own.length > 0) {
      template.actions = own;
      return template;
    }
    const sponsorId = nonBlank(inner.sponsorId);
    template.actions = [
      sponsorId
        ? {
            id: 'template-action-0',
            text: '取消',
            code: 'TRANSFER_PROCESS_PENDING_ACTION',
            // the sponsor cancels with it, everyone else accepts
            data: { sponsorId },
          }
        : {
            id: 'template-action-0',
            text: '接續',
            code: 'TRANSFER_PROCESS_PENDING_ACTION',
            data: { kind: 'accept' },
          },
    ];
  }
  return template;
}

/** Reads a card (template) out of a content object, or null when it has no title. */
export function templateOf(content: Raw): MessageTemplate | null {
  const candidates = [
    content,
    parseObject(content.text),
    parseObject(content.data),
    parseObject(content.content),
  ];
  for (const candidate of candidates) {
    if (!candidate) continue;
    const title = nonBlank(candidate.title);
    const subtitle = nonBlank(candidate.subTitle) ?? nonBlank(candidate.subtitle);
    const imageUrl = nonBlank(candidate.imageUrl) ?? nonBlank(candidate.coverUrl);
    const rawActions = Array.isArray(candidate.actions) ? candidate.actions : [];
    if (!title && !subtitle && !imageUrl && rawActions.length === 0) continue;
    if (!title) return null;
    const template: MessageTemplate = { title };
    const sub = subtitle ?? (candidate === content ? undefined : nonBlank(candidate.text));
    if (sub) template.subtitle = sub;
    if (nonBlank(candidate.description)) template.description = candidate.description as string;
    if (imageUrl) template.imageUrl = imageUrl;
    const orientation = candidate.orientation ?? candidate.layout;
    if (orientation === 'horizontal' || orientation === 'vertical')
      template.orientation = orientation;
    const badge = parseObject(candidate.statusBadge);
    if (badge && nonBlank(badge.text) && (badge.tone === 'muted' || badge.tone === 'success')) {
      template.statusBadge = { text: badge.text as string, tone: badge.tone };
    }
    const actions = rawActions
      .filter(isRecord)
      .map((action, index) => {
        const text =
          nonBlank(action.title) ??
          nonBlank(action.label) ??
          nonBlank(action.text) ??
          nonBlank(action.name);
        return text
          ? { ...action, id: nonBlank(action.id) ?? `template-action-${index}`, text }
          : null;
      })
      .filter((action): action is NonNullable<typeof action> => action !== null);
    if (actions.length > 0) template.actions = actions;
    return template;
  }
  return null;
}

export function plainTextOf(content: Raw): string | undefined {
  for (const key of ['text', 'content', 'msg', 'title'] as const) {
    const value = content[key];
    if (typeof value === 'string' && value !== '') return value;
  }
  return undefined;
}

/** Reads a content object (or its JSON text); null when the content is not structured. */
export function readStructuredContent(
  value: unknown,
  ctx: ContentContext = {},
): ReadContent | null {
  const content = parseObject(value);
  if (!content) return null;
  const event = eventNameOf(content);
  if (event) {
    const text = eventText(event.name, event.fields, ctx);
    return { kind: 'event', text, event: { eventName: event.name, text } };
  }
  const type = typeof content.type === 'string' ? content.type.toLowerCase() : '';
  if (type === 'postback' && nonBlank(content.displayText)) {
    return { kind: 'text', text: content.displayText as string };
  }
  if (type === 'process') {
    const inner = parseObject(content.text);
    if (inner && inner.event === HANDOVER_EVENTS.start) {
      const template = handoverCard(inner, ctx);
      return { kind: 'template', text: template.title, template };
    }
  }
  const quick = parseObject(content.quickReply);
  const quickReply = Boolean(quick && Array.isArray(quick.items) && quick.items.length > 0);
  if (!quickReply) {
    const template = templateOf(content);
    if (template) return { kind: 'template', text: template.title, template };
  }
  return { kind: 'text', text: plainTextOf(content) ?? '', quickReply };
}

/** A process card: a content of type "Process" whose `text` is a JSON object with a status. */
export function processCardOf(value: unknown): { content: Raw; card: Raw } | null {
  const content = parseObject(value);
  if (!content || typeof content.type !== 'string' || content.type.toLowerCase() !== 'process')
    return null;
  const card = parseObject(content.text);
  if (!card || card.status === undefined) return null;
  return { content, card };
}

const STOP_DUPLICATE_WINDOW_MS = 60000;
const withoutDuration = (text: string) => text.replace(/\s*服務時長.*$/, '').trim();

/**
 * A server "AgentStop" that repeats a stop message already shown locally: same room, the same
 * text without its duration, within a minute.
 */
export function repeatsLocalStop(
  message: {
    id: string;
    roomId: string;
    text: string;
    createdAt: number;
    event?: { eventName: string };
  },
  local: ReadonlyArray<{
    id: string;
    roomId: string;
    text: string;
    createdAt: number;
    event?: { eventName: string };
  }>,
): boolean {
  if (message.event?.eventName !== 'AgentStop') return false;
  const text = withoutDuration(message.text);
  return local.some(
    (own) =>
      own.id !== message.id &&
      own.roomId === message.roomId &&
      own.event?.eventName === 'AgentStop' &&
      withoutDuration(own.text) === text &&
      Math.abs(own.createdAt - message.createdAt) <= STOP_DUPLICATE_WINDOW_MS,
  );
}
