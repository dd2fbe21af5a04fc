// Every push the client acts on, each stated once: the envelope codes and events it comes under,
// the envelope names it may carry, and how its content is read. Features subscribe to a push by
// its key here (./pushDispatcher.ts) and get its content read.
import { parseObject } from '@/lib/objectText';
import { MESSAGE_NAME, NOTICE_NAME, type SocketEnvelope } from './socketEnvelope';

type Raw = Record<string, unknown>;

const isRaw = (value: unknown): value is Raw =>
  Boolean(value) && typeof value === 'object' && !Array.isArray(value);

/** The content when it is an object; anything else is malformed. */
function objectContent(value: unknown): Raw | null {
  return isRaw(value) ? value : null;
}

/** An object, anything else read as an empty one: the envelope's own fields may say enough. */
function objectOrEmpty(value: unknown): Raw {
  return isRaw(value) ? value : {};
}

/** The content is not read. */
const ignored = (): Raw => ({});

/**
 * The fields a push's content is known to carry. Their values are the platform's, as they came:
 * each reader checks the type of what it takes.
 */
type Fields<K extends string> = Readonly<Partial<Record<K, unknown>>> & Readonly<Raw>;

export type MessageContent = Fields<'message' | 'unread' | 'roomId'>;
export type FavoriteContent = Fields<
  'objectId' | 'clientId' | 'ownerId' | 'accountId' | 'serviceNumberId' | 'createTime'
>;
export type LabelObjectContent = Fields<
  | 'labelObject'
  | 'objectId'
  | 'clientId'
  | 'serviceNumberId'
  | 'labelId'
  | 'status'
  | 'id'
  | 'createTime'
  | 'updateTime'
>;
export type TodoContent = Fields<'data' | 'todo' | 'toDo' | 'id' | 'todoId'>;
export type TenantNoticeContent = Fields<
  'tenantId' | 'accountId' | 'employeeId' | 'serviceNumberId' | 'affectedIds'
>;
export type OwnerTransferContent = Fields<'roomId' | 'memberId' | 'ownerId'>;
export type CallNoticeContent = Fields<'callSessionId' | 'roomId' | 'status' | 'version'>;

interface PushDefinition<Content> {
  /** The envelope codes it comes under. */
  readonly codes: readonly string[];
  /** Its events; null: every event of its codes. */
  readonly events: readonly string[] | null;
  /** The envelope names it may carry; null: any name. */
  readonly names: readonly string[] | null;
  /** Its content as the subscribers get it, or null when the content is malformed. */
  readonly content: (value: unknown) => Content | null;
}

const MESSAGE_OR_NOTICE = [MESSAGE_NAME, NOTICE_NAME];
const NOTICE_ONLY = [NOTICE_NAME];

function notice<Content>(
  code: string,
  event: string | null,
  content: (value: unknown) => Content | null,
): PushDefinition<Content> {
  return { codes: [code], events: event === null ? null : [event], names: NOTICE_ONLY, content };
}

function message(event: string, names: readonly string[]): PushDefinition<MessageContent> {
  return { codes: ['Message'], events: [event], names, content: parseObject };
}

const CALL_CODES = ['Call', 'CallMember', 'CallRecording', 'DeviceSwitch'];

/** The events of a "Session" notice that hand a service session over to a colleague. */
export const HANDOVER_EVENTS = {
  start: 'TransferStart',
  cancel: 'TransferCancel',
  complete: 'TransferComplete',
} as const;

export const HANDOVER_EVENT_NAMES: ReadonlySet<string> = new Set(Object.values(HANDOVER_EVENTS));

/** The events of a "LabelObject" notice that bind or unbind the VIP label. */
export const VIP_EVENTS = { bind: 'VIPBind', unbind: 'VIPUnBind' } as const;

export const PUSHES = {
  /** The server ends the session (under any envelope name). */
  forceOffline: { codes: ['SocketIO'], events: ['ForceOffline'], names: null, content: ignored },
  messageCreate: message('Create', MESSAGE_OR_NOTICE),
  messageRetract: message('Retract', MESSAGE_OR_NOTICE),
  messageRead: message('Read', NOTICE_ONLY),
  messageReceived: message('Received', NOTICE_ONLY),
  /** A room's service state; its event is the new state (or a handover event). */
  session: notice('Session', null, parseObject),
  roomDismiss: notice('Room', 'Dismiss', parseObject),
  contactMerge: notice('Contact', 'Merge', parseObject),
  aiAssistMessage: notice('AIAssist', 'AIMessage', parseObject),
  consultRobotMessage: notice('Consult', 'RobotMessage', parseObject),
  favoriteAdd: notice<FavoriteContent>('Favorite', 'Add', objectContent),
  favoriteRemove: notice<FavoriteContent>('Favorite', 'Remove', objectContent),
  /** A label bound to or unbound from a customer, under any event. */
  labelObject: notice<LabelObjectContent>('LabelObject', null, objectContent),
  todoAdd: notice<TodoContent>('ToDo', 'Add', objectContent),
  todoUpdate: notice<TodoContent>('ToDo', 'Update', objectContent),
  todoComplete: notice<TodoContent>('ToDo', 'Complete', objectContent),
  todoDelete: notice<TodoContent>('ToDo', 'Delete', objectContent),
  roomOwnerTransfer: notice<OwnerTransferContent>('RoomMember', 'OwnerTransfer', parseObject),
  employeeJoin: notice<TenantNoticeContent>('Employee', 'Join', objectOrEmpty),
  employeeDelete: notice<TenantNoticeContent>('Employee', 'Delete', objectOrEmpty),
  serviceMemberAdd: notice<TenantNoticeContent>('ServiceMember', 'Add', objectOrEmpty),
  serviceMemberDelete: notice<TenantNoticeContent>('ServiceMember', 'Delete', objectOrEmpty),
  serviceMemberExit: notice<TenantNoticeContent>('ServiceMember', 'Exit', objectOrEmpty),
  tenantDelete: notice<TenantNoticeContent>('Tenant', 'Delete', objectOrEmpty),
  callCreate: notice<CallNoticeContent>('Call', 'Create', objectContent),
  callActive: notice<CallNoticeContent>('Call', 'Active', objectContent),
  callEnd: notice<CallNoticeContent>('Call', 'End', objectContent),
  callCancel: notice<CallNoticeContent>('Call', 'Cancel', objectContent),
  callTimeout: notice<CallNoticeContent>('Call', 'Timeout', objectContent),
  callMemberJoin: notice<CallNoticeContent>('CallMember', 'Join', objectContent),
  callMemberLeave: notice<CallNoticeContent>('CallMember', 'Leave', objectContent),
  callMemberReject: notice<CallNoticeContent>('CallMember', 'Reject', objectContent),
  callMemberCancel: notice<CallNoticeContent>('CallMember', 'Cancel', objectContent),
  callRecordingStart: notice<CallNoticeContent>('CallRecording', 'Start', objectContent),
  callRecordingStop: notice<CallNoticeContent>('CallRecording', 'Stop', objectContent),
  /** The call moved to another device of a member, told under any of the call codes. */
  callDeviceSwitch: {
    ...notice<CallNoticeContent>('Call', 'DeviceSwitch', objectContent),
    codes: CALL_CODES,
  },
} satisfies Record<string, PushDefinition<unknown>>;

export type PushKey = keyof typeof PUSHES;
export type PushContent<K extends PushKey> = NonNullable<ReturnType<(typeof PUSHES)[K]['content']>>;

/** One push as its subscribers get it: its key, its content read, and the envelope it came in. */
export interface PushOf<K extends PushKey> {
  readonly key: K;
  readonly event: string;
  readonly content: PushContent<K>;
  readonly envelope: SocketEnvelope;
}

/** A push of one of the keys `K`, told apart by its key. */
export type Push<K extends PushKey = PushKey> = K extends PushKey ? PushOf<K> : never;

/** What the catalogue makes of an envelope. */
export interface EnvelopeReading {
  /** The pushes it is, content read. */
  pushes: Push[];
  /** The pushes it is by code, event and name whose content could not be read. */
  malformed: PushKey[];
}

const KEYS = Object.keys(PUSHES) as PushKey[];
const KEYS_BY_CODE = new Map<string, PushKey[]>();
for (const key of KEYS) {
  for (const code of PUSHES[key].codes)
    KEYS_BY_CODE.set(code, [...(KEYS_BY_CODE.get(code) ?? []), key]);
}

function matches(key: PushKey, envelope: Pick<SocketEnvelope, 'name' | 'event'>): boolean {
  const { events, names } = PUSHES[key];
  return (
    (events === null || events.includes(envelope.event)) &&
    (names === null || names.includes(envelope.name))
  );
}

/** The keys of the pushes an envelope is by its code, event and name (its content unread). */
function pushKeysOf(envelope: Pick<SocketEnvelope, 'name' | 'code' | 'event'>): PushKey[] {
  return (KEYS_BY_CODE.get(envelope.code) ?? []).filter((key) => matches(key, envelope));
}

/** Whether an envelope is the push `key` by its code, event and name. */
export function isPush(
  key: PushKey,
  envelope: Pick<SocketEnvelope, 'name' | 'code' | 'event'>,
): boolean {
  return PUSHES[key].codes.includes(envelope.code) && matches(key, envelope);
}

/** The pushes an envelope is, each with its content read, and those whose content is malformed. */
export function readEnvelope(envelope: SocketEnvelope): EnvelopeReading {
  const reading: EnvelopeReading = { pushes: [], malformed: [] };
  for (const key of pushKeysOf(envelope)) {
    const content = PUSHES[key].content(envelope.content);
    if (content === null) reading.malformed.push(key);
    else reading.pushes.push({ key, event: envelope.event, content, envelope } as Push);
  }
  return reading;
}
