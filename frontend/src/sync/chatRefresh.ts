// The chat-room refresh of recovery runs: the first pages of the robot, in-service and processed
// lists and the basic rooms, merged with the local service state of every room and written as one
// snapshot that replaces every local room except the groups (a listed room keeps a stored message
// newer than the snapshot's).
import { LINE_GROUP_TYPE_CLAUSE } from '@/chat/chatLocal';
import { basicRoomIds, currentServiceNumberId } from '@/chat/chatScope';
import type { ChatRoom } from '@/chat/chatTypes';
import { RemoteChatRepository } from '@/chat/remoteChat';
import { draftFromRow, roomSnapshotBatch, type StoredDraft } from '@/chat/roomSnapshot';
import { getDbClient } from '@/db/dbLayer';
import type { DbClient, DbRow } from '@/db/dbTypes';
import { readNumber, readText } from '@/db/rowReaders';
import { placeholders } from '@/db/statements/sqlLists';
import { createLogger } from '@/lib/logger';
import { fetchServiceRoomLists, roomsOf, type RoomListReads } from './roomLists';
import { mergeServiceState, type ServiceState } from './serviceState';

const log = createLogger('Sync');

export interface ChatRefreshOptions {
  db?: DbClient;
  remote?: RoomListReads;
  now?: () => number;
}

interface LocalRooms {
  states: Map<string, ServiceState>;
  drafts: Map<string, StoredDraft>;
}

async function readLocalRooms(db: DbClient): Promise<LocalRooms> {
  const rows = await db.query(
    'SELECT id, status, session_status, session_id, agent_id, agent_name, service_started_at, sponsor_id, ' +
      'is_transfer, transfer_reason, draft_text, draft_updated_at, has_draft FROM chat_rooms',
  );
  const local: LocalRooms = { states: new Map(), drafts: new Map() };
  for (const row of rows) {
    const id = String(row.id);
    local.states.set(id, stateOf(row));
    local.drafts.set(id, draftFromRow(row));
  }
  return local;
}

function stateOf(row: DbRow): ServiceState {
  return {
    status: readText(row.status) ?? null,
    sessionStatus: readText(row.session_status) ?? null,
    sessionId: readText(row.session_id) ?? null,
    agentId: readText(row.agent_id) ?? null,
    agentName: readText(row.agent_name) ?? null,
    serviceStartedAt: readNumber(row.service_started_at) ?? null,
    sponsorId: readText(row.sponsor_id) ?? null,
    isTransfer: readNumber(row.is_transfer) === 1,
    transferReason: readText(row.transfer_reason) ?? null,
  };
}

async function employeeNames(db: DbClient): Promise<Map<string, string>> {
  const rows = await db.query('SELECT account_id, name FROM tenant_employees WHERE is_deleted = 0');
  const names = new Map<string, string>();
  for (const row of rows) {
    const account = readText(row.account_id);
    const name = readText(row.name);
    if (account && name) names.set(account, name);
  }
  return names;
}

async function fetchBasicRooms(remote: RoomListReads, serviceNumberId: string | null) {
  const ids = [...new Set(basicRoomIds())];
  const items = await Promise.all(
    ids.map((id) =>
      remote.roomItem(id).catch((error: unknown) => {
        log.warn('basic room skipped', { roomId: id, error: String(error) });
        return null;
      }),
    ),
  );
  return roomsOf(
    items.filter((item) => item !== null),
    serviceNumberId,
  );
}

const absentAsUndefined = <T>(value: T | null | undefined): T | undefined =>
  value === null ? undefined : value;

function withLocalState(room: ChatRoom, local: ServiceState | undefined): ChatRoom {
  if (!local) return room;
  const merged = mergeServiceState(room, local);
  return {
    ...room,
    status: (merged.status as ChatRoom['status'] | null | undefined) ?? room.status,
    sessionStatus: absentAsUndefined(merged.sessionStatus) as ChatRoom['sessionStatus'],
    sessionId: absentAsUndefined(merged.sessionId),
    agentId: absentAsUndefined(merged.agentId),
    agentName: absentAsUndefined(merged.agentName),
    serviceStartedAt: absentAsUndefined(merged.serviceStartedAt),
    sponsorId: absentAsUndefined(merged.sponsorId),
    isTransfer: merged.isTransfer === true,
    transferReason: absentAsUndefined(merged.transferReason),
  };
}

const isLegacyListError = (error: unknown) => {
  const text = error instanceof Error ? error.message : String(error);
  return text.includes('Cannot query field') && text.includes('listMyChatRooms');
};

/** Answers how many rooms were written (0 when the server lacks the old processed-room field). */
export async function refreshChat(options: ChatRefreshOptions = {}): Promise<number> {
  const db = options.db ?? (await getDbClient());
  const remote = options.remote ?? new RemoteChatRepository();
  const serviceNumberId = currentServiceNumberId();
  const [names, local] = await Promise.all([employeeNames(db), readLocalRooms(db)]);
  let lists;
  let basic: ChatRoom[];
  try {
    [lists, basic] = await Promise.all([
      fetchServiceRoomLists(remote, serviceNumberId),
      fetchBasicRooms(remote, serviceNumberId),
    ]);
  } catch (error) {
    if (!isLegacyListError(error)) throw error;
    log.warn(
      'Chat rooms refresh skipped: legacy listMyChatRooms query is no longer supported by BFF',
    );
    return 0;
  }
  const byId = new Map<string, ChatRoom>();
  for (const room of [...lists.robot, ...lists.inService, ...lists.processed, ...basic])
    byId.set(room.id, room);
  const rooms = [...byId.values()].map((room) => {
    const named =
      !room.agentName && room.agentId && names.has(room.agentId)
        ? { ...room, agentName: names.get(room.agentId) }
        : room;
    return withLocalState(named, local.states.get(room.id));
  });
  const listed = rooms.map((room) => room.id);
  await db.executeBatch([
    // the listed rooms are written over their stored rows, which keep a message newer than the
    // snapshot (one that arrived while the lists were read)
    {
      sql: `DELETE FROM chat_rooms WHERE NOT (${LINE_GROUP_TYPE_CLAUSE}) AND id NOT IN (${placeholders(listed.length)})`,
      params: listed,
    },
    // emptied first: the snapshot's own rows stay as the task lists' last fallback for names
    { sql: 'DELETE FROM rooms' },
    ...roomSnapshotBatch(rooms, (options.now ?? Date.now)(), local.drafts),
  ]);
  log.info(`Chat rooms refreshed: ${rooms.length} rooms`);
  return rooms.length;
}
