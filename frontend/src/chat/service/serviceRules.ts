// The customer-service rules that need no server or store: merging a service check into a room,
// handover reasons and states, who acts on a room, AI and consult eligibility, channel options,
// read-only LINE groups and Facebook services, send identities, the stop request, label limits and
// the duration clock.
import type { ChatRoom, HandoverState, LastSession, ServiceRoomCheckData } from '../chatTypes';
import { isServiceRoom, normalizeSessionStatus } from '../chatTypes';
import { HANDOVER_REASONS, handoverReasonText as reasonTextOf } from '../messageContent';
import type { TenantRole } from '../roomListRules';

// ---- the service check ----

const present = (value: unknown): value is string | number =>
  (typeof value === 'string' && value.trim() !== '') ||
  (typeof value === 'number' && Number.isFinite(value));
const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

const LAST_SESSION_FIELDS = [
  'sessionId',
  'customerId',
  'agentId',
  'startTime',
  'serviceTime',
  'status',
  'channel',
] as const;

/** The room fields a service check answer changes: only the values it carries replace the old. */
export function serviceCheckPatch(room: ChatRoom, check: unknown): Partial<ChatRoom> {
  if (!isObject(check)) return {};
  const old = room.serviceRoomCheckData ?? {};
  const data: ServiceRoomCheckData = { ...old };
  const patch: Partial<ChatRoom> = {};
  const answered = isObject(check.lastSession) ? check.lastSession : {};
  const session: LastSession = { ...(old.lastSession ?? {}) };
  if (!present(answered.sessionId) && present(answered.id)) answered.sessionId = answered.id;
  for (const field of LAST_SESSION_FIELDS) {
    const value = answered[field];
    if (present(value)) (session as Record<string, unknown>)[field] = value;
  }
  if (present(answered.appointChannel)) session.appointChannel = String(answered.appointChannel);
  data.lastSession = session;
  if (typeof check.useConsultAI === 'boolean') data.useConsultAI = check.useConsultAI;
  if (typeof check.useAssistAI === 'boolean') data.useAssistAI = check.useAssistAI;
  if (Array.isArray(check.channelActiveArray))
    data.channelActiveArray = check.channelActiveArray.filter(isObject).map((entry) => ({
      channel: typeof entry.channel === 'string' ? entry.channel : undefined,
      isAvailable: typeof entry.isAvailable === 'boolean' ? entry.isAvailable : undefined,
    }));
  patch.serviceRoomCheckData = data;
  if (present(answered.agentId)) patch.agentId = String(answered.agentId);
  if (present(answered.sessionId)) patch.sessionId = String(answered.sessionId);
  const status = normalizeSessionStatus(answered.status);
  if (status) patch.sessionStatus = status;
  // the service's own start, as the database keeps it from the same answer: the timer counts
  // from it whichever way the room was shown
  if (status === 'AgentActive' && typeof answered.startTime === 'number')
    patch.serviceStartedAt = answered.startTime;
  if (typeof check.isTransfer === 'boolean') patch.isTransfer = check.isTransfer;
  if (present(check.transferReason)) patch.transferReason = String(check.transferReason);
  return patch;
}

// ---- handover ----

/** The reasons offered when handing over, first preselected. */
export const HANDOVER_REASON_CODES = Object.keys(HANDOVER_REASONS);
export const HANDOVER_NOTE_LIMIT = 20;
export const IDLE_HANDOVER: HandoverState = { status: 'idle' };

/** The text of a reason code; unknown codes show as given. */
export const handoverReasonText = (code: string | undefined) => (code ? reasonTextOf(code) : '');

/** Who the user is to the service flow. */
export interface Me {
  /** The service member (employee) id; null before the tenant is known. */
  memberId: string | null;
  name: string;
  /** Every id the user goes by. */
  ids: ReadonlySet<string>;
  role: TenantRole;
}

export const servesRoom = (room: ChatRoom, me: Me) =>
  room.sessionStatus === 'AgentActive' && Boolean(room.agentId) && me.ids.has(room.agentId!);

/** The handover shown: the room's pending transfer first, else the local state. */
export function effectiveHandover(room: ChatRoom): HandoverState {
  if (room.isTransfer)
    return {
      status: 'waiting',
      reason: handoverReasonText(room.transferReason),
      initiatedBy: room.agentName,
    };
  return room.handover ?? IDLE_HANDOVER;
}

export function isHandoverInitiator(room: ChatRoom, me: Me): boolean {
  if (room.isTransfer) return room.sponsorId ? me.ids.has(room.sponsorId) : servesRoom(room, me);
  const local = room.handover;
  const initiatedBy = local?.status === 'waiting' ? local.initiatedBy : undefined;
  if (initiatedBy) return initiatedBy === me.name;
  return servesRoom(room, me);
}

export type HandoverButton =
  | { kind: 'accepted'; label: string }
  | { kind: 'cancel' }
  | { kind: 'accept' }
  | { kind: 'start' }
  | { kind: 'none' };

/** The action beside the service bar. The accepted label names the acceptor (4 characters). */
export function handoverButton(room: ChatRoom, me: Me): HandoverButton {
  if (!isServiceRoom(room)) return { kind: 'none' };
  const state = effectiveHandover(room);
  if (state.status === 'accepted') {
    const by = state.acceptedBy ?? '';
    return { kind: 'accepted', label: by && by !== me.name ? [...by].slice(0, 4).join('') : '' };
  }
  if (state.status === 'waiting')
    return isHandoverInitiator(room, me) ? { kind: 'cancel' } : { kind: 'accept' };
  return servesRoom(room, me) ? { kind: 'start' } : { kind: 'none' };
}

/** The reason sent with a handover: the chosen code, else the trimmed note, else nothing. */
export function handoverReasonOf(code: string | null | undefined, note: string): string | null {
  if (code) return code;
  const trimmed = note.trim();
  return trimmed || null;
}

/** What a "TRANSFER_PROCESS_PENDING_ACTION" card action does. */
export function pendingActionKind(data: unknown, me: Pick<Me, 'ids'>): 'cancel' | 'accept' {
  const record = isObject(data) ? data : {};
  if (record.kind === 'cancel') return 'cancel';
  if (!record.kind && typeof record.sponsorId === 'string' && me.ids.has(record.sponsorId))
    return 'cancel';
  return 'accept';
}

// ---- sending ----

const WAITING_STATUSES = new Set(['new_case', 'new_case_marked']);

/** Whether the room's service state is asked for before a send. */
export function needsCheckBeforeSend(room: ChatRoom, me: Me): boolean {
  const session = room.sessionStatus;
  if (!session || session === 'DistributeActive' || session === 'RobotActive') return true;
  if (WAITING_STATUSES.has(room.status)) return true;
  return session === 'AgentActive' && !servesRoom(room, me);
}

export type SendDecision = 'claim' | 'robot' | 'agent' | 'takeover' | 'send';

/** What a send does in a service room whose state is known (after the check where one ran). */
export function sendDecision(room: ChatRoom, me: Me): SendDecision {
  const session = room.sessionStatus;
  if (session === 'DistributeActive' || (!session && WAITING_STATUSES.has(room.status)))
    return 'claim';
  if (!session) return 'claim';
  if (session === 'RobotActive') return 'robot';
  if (session === 'AgentActive' && room.agentId && !me.ids.has(room.agentId)) {
    if (me.role === 'owner') return 'send';
    if (room.ownerId && room.agentId === room.ownerId) return 'takeover';
    return 'agent';
  }
  return 'send';
}

// ---- AI ----

export function sessionIdOf(room: ChatRoom): string | undefined {
  return room.sessionId || room.serviceRoomCheckData?.lastSession?.sessionId || undefined;
}

const ownerOrAgent = (room: ChatRoom, me: Me) => me.role === 'owner' || servesRoom(room, me);

export function aiAssistEligible(room: ChatRoom | null | undefined, me: Me): boolean {
  return Boolean(
    room &&
    isServiceRoom(room) &&
    sessionIdOf(room) &&
    room.serviceRoomCheckData?.useAssistAI === true &&
    room.sessionStatus === 'AgentActive' &&
    ownerOrAgent(room, me),
  );
}

/** Why the AI consult cannot be used, or null when it can. */
export function consultRefusal(room: ChatRoom | null | undefined, me: Me): string | null {
  if (room && room.serviceRoomCheckData?.useConsultAI !== true) return '當前房間未開啟 AI 諮詢';
  if (!room) return '缺少房間資訊，暫時無法使用 AI 諮詢';
  if (!me.memberId || me.ids.size === 0) return '缺少當前使用者資訊，暫時無法使用 AI 諮詢';
  if (room.sessionStatus !== 'AgentActive') return '僅服務中（AgentActive）可使用 AI 諮詢';
  if (!ownerOrAgent(room, me)) return '僅當前服務人員或擁有者可使用 AI 諮詢';
  return null;
}

// ---- channels ----

const STOPPED = new Set(['AgentStop', 'Timeout', 'CustomerStop', 'RobotStop', 'NoWorkTimeStop']);

export const isEndedService = (room: ChatRoom) =>
  isServiceRoom(room) &&
  (room.status === 'completed' || (room.sessionStatus ? STOPPED.has(room.sessionStatus) : false));

const CHANNEL_LABELS: Record<string, string> = {
  tivra: 'Tivra',
  facebook: 'Facebook',
  instagram: 'Instagram',
  line: 'Line',
  webchat: 'Webchat',
};
export const channelLabel = (channel: string) => CHANNEL_LABELS[channel.toLowerCase()] ?? channel;

export interface ChannelOption {
  channel: string;
  available: boolean;
}

export function currentChannelOf(room: ChatRoom): string | undefined {
  const session = room.serviceRoomCheckData?.lastSession;
  return session?.appointChannel || session?.channel || undefined;
}

/** The check's channels (first per lower-cased name) plus the current one. */
export function channelOptions(room: ChatRoom): ChannelOption[] {
  const seen = new Set<string>();
  const options: ChannelOption[] = [];
  for (const entry of room.serviceRoomCheckData?.channelActiveArray ?? []) {
    const channel = entry.channel?.trim();
    if (!channel || seen.has(channel.toLowerCase())) continue;
    seen.add(channel.toLowerCase());
    options.push({ channel, available: entry.isAvailable !== false });
  }
  const current = currentChannelOf(room);
  if (current && !seen.has(current.toLowerCase()))
    options.push({ channel: current, available: true });
  return options;
}

// ---- identities ----

export type SendIdentity = 'assistant' | 'owner';

export interface ServiceIdentity {
  id: string;
  name: string;
  avatarId?: string;
  serviceNumberId?: string;
  tenantId?: string;
  type: 'Assistant' | 'Boss';
  isDefault?: boolean;
}

export const initialSendIdentity = (role: TenantRole): SendIdentity =>
  role === 'owner' ? 'owner' : 'assistant';

/** Identities merged by id; assistants join as "Assistant" with the id as fallback name. */
export function mergeIdentities(
  identities: ServiceIdentity[],
  assistants: Array<{ id?: string; name?: string; avatarId?: string }>,
): ServiceIdentity[] {
  const byId = new Map(identities.map((identity) => [identity.id, identity]));
  for (const assistant of assistants) {
    if (!assistant.id || byId.has(assistant.id)) continue;
    byId.set(assistant.id, {
      id: assistant.id,
      name: assistant.name?.trim() || assistant.id,
      avatarId: assistant.avatarId,
      type: 'Assistant',
    });
  }
  return [...byId.values()];
}

/** The selected identity while it exists, else the role's first kind, else the first. */
export function chooseIdentity(
  identities: ServiceIdentity[],
  selectedId: string | null | undefined,
  role: TenantRole,
): ServiceIdentity | null {
  const kept = identities.find((identity) => identity.id === selectedId);
  if (kept) return kept;
  const wanted = role === 'owner' ? 'Boss' : 'Assistant';
  return identities.find((identity) => identity.type === wanted) ?? identities[0] ?? null;
}

export interface IdentityTag {
  type: 'ServiceIdentity';
  name: string;
  avatarId?: string;
  id?: string;
}

/** The tag a message to the customer carries when sending as the assistant. */
export function identityTagOf(
  mode: SendIdentity,
  selected: ServiceIdentity | null,
  identities: ServiceIdentity[],
): IdentityTag | null {
  if (mode !== 'assistant') return null;
  const identity = selected ?? identities.find((entry) => entry.type === 'Assistant');
  const name = identity?.name?.trim();
  if (!identity || !name) return null;
  const tag: IdentityTag = { type: 'ServiceIdentity', name };
  if (identity.avatarId) tag.avatarId = identity.avatarId;
  if (identity.id) tag.id = identity.id;
  return tag;
}

// ---- ending ----

export const END_TEXT_LIMIT = 2000;
export const LABEL_BIND_LIMIT = 100;
export const LABEL_COUNT_LIMIT = 50;
export const NEW_LABEL_PREFIX = 'end-seed-';
export const LABEL_PALETTE = [
  '#ef4444',
  '#f97316',
  '#f59e0b',
  '#10b981',
  '#14b8a6',
  '#0ea5e9',
  '#6366f1',
  '#8b5cf6',
  '#ec4899',
  '#475569',
] as const;

export interface EndTag {
  id: string;
  name: string;
  color?: string;
}

export const tagColor = (tag: EndTag) =>
  tag.color ?? LABEL_PALETTE[[...tag.name].length % LABEL_PALETTE.length]!;

export type TagChoice = { ok: true; tag: EndTag } | { ok: false; alert: string };

/** Adding a tag by name: an existing label (within its binding limit) or a new one. */
export function chooseTag(
  name: string,
  labels: EndTag[],
  usage: Record<string, number>,
  bound: EndTag[],
): TagChoice | null {
  const trimmed = name.trim();
  if (!trimmed) return null;
  const existing = labels.find((label) => label.name === trimmed);
  if (existing) {
    const alreadyBound = bound.some((tag) => tag.id === existing.id);
    if (!alreadyBound && (usage[existing.id] ?? 0) >= LABEL_BIND_LIMIT)
      return {
        ok: false,
        alert: `標籤「${existing.name}」已達綁定上限（${LABEL_BIND_LIMIT} 位客戶）。`,
      };
    return { ok: true, tag: existing };
  }
  if (labels.length >= LABEL_COUNT_LIMIT)
    return { ok: false, alert: `當前租戶標籤數已達上限（${LABEL_COUNT_LIMIT}）。` };
  const color = LABEL_PALETTE[(labels.length + [...trimmed].length) % LABEL_PALETTE.length]!;
  return { ok: true, tag: { id: NEW_LABEL_PREFIX + trimmed, name: trimmed, color } };
}

export interface StopRequest {
  roomId: string;
  contactId: string;
  contactDescription?: { description: string };
  labelOperations?: {
    serviceNumberId: string;
    currentBindLabels: Array<{ labelName: string; labelId?: string }>;
    oldBindLabels: Array<{ labelName: string; labelId?: string }>;
  };
  todo?: { title: string; remindTime?: number };
}

export interface EndForm {
  contactId?: string;
  note?: string;
  reminder?: string;
  remindTime?: number | null;
  tags?: EndTag[];
  oldTags?: EndTag[];
}

const labelEntry = (tag: EndTag) =>
  tag.id.startsWith(NEW_LABEL_PREFIX)
    ? { labelName: tag.name }
    : { labelName: tag.name, labelId: tag.id };

/** The "AgentStop" request, or null without a contact id. Blank parts are left out. */
export function buildStopRequest(room: ChatRoom, form: EndForm): StopRequest | null {
  const contactId = form.contactId || room.contactId || room.customerId;
  if (!contactId) return null;
  const request: StopRequest = { roomId: room.id, contactId };
  const note = form.note?.trim();
  if (note) request.contactDescription = { description: note };
  const serviceNumberId = room.serviceNumberId?.trim();
  const tags = form.tags ?? [];
  const oldTags = form.oldTags ?? [];
  if (serviceNumberId && (tags.length > 0 || oldTags.length > 0))
    request.labelOperations = {
      serviceNumberId,
      currentBindLabels: tags.map(labelEntry),
      oldBindLabels: oldTags.map(labelEntry),
    };
  const title = form.reminder?.trim();
  if (title) request.todo = form.remindTime ? { title, remindTime: form.remindTime } : { title };
  return request;
}

/** Anonymous customers end through the short dialog. */
export function isAnonymousCustomer(room: ChatRoom, profileContactType?: string): boolean {
  const bff = room.bffType?.trim().toLowerCase() ?? '';
  const roomAnonymous =
    isServiceRoom(room) && (bff === '' || bff === 'services') && room.contactType === 'anonymous';
  return roomAnonymous || profileContactType === 'anonymous';
}

// ---- the service bar ----

export type BarCase = 'owner-self' | 'secretary-self' | 'owner-other' | 'watch';

export function serviceBarCase(room: ChatRoom, me: Me): BarCase | null {
  if (!isServiceRoom(room) || room.sessionStatus !== 'AgentActive') return null;
  const mine = servesRoom(room, me);
  if (mine) return me.role === 'owner' ? 'owner-self' : 'secretary-self';
  return me.role === 'owner' ? 'owner-other' : 'watch';
}

/** HH:MM:SS of a duration; negative durations count as zero. */
export function formatDuration(ms: number): string {
  const total = Math.max(0, Math.floor(ms / 1000));
  const part = (value: number) => String(value).padStart(2, '0');
  return `${part(Math.floor(total / 3600))}:${part(Math.floor(total / 60) % 60)}:${part(total % 60)}`;
}

export const badgeText = (count: number) => (count > 99 ? '99+' : String(count));
