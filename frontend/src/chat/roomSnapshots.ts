// Room snapshots from the server into the account database: many rooms asked in each request, a
// few requests side by side, stored in one batch.
import { createLogger } from '@/lib/logger';
import type { SqliteChatRepository } from './chatLocal';
import { roomFromServer } from './chatMappers';
import { currentServiceNumberId } from './chatScope';
import type { ChatRoom } from './chatTypes';
import type { RemoteChatRepository } from './remoteChat';

/** Snapshot requests in flight at the same time. */
const SNAPSHOT_FETCHES = 4;
/** Rooms asked in one snapshot request. */
const SNAPSHOTS_PER_REQUEST = 50;

const log = createLogger('ChatRepository');

export class RoomSnapshots {
  private readonly local: SqliteChatRepository;
  private readonly remote: RemoteChatRepository;

  constructor(options: { local: SqliteChatRepository; remote: RemoteChatRepository }) {
    this.local = options.local;
    this.remote = options.remote;
  }

  /** One room from the server, stored; null when it could not be fetched. */
  async fetchRoomSnapshot(roomId: string): Promise<ChatRoom | null> {
    return (await this.fetchRoomSnapshots([roomId]))[0] ?? null;
  }

  /**
   * Rooms from the server, many asked in each request and a few requests side by side, then
   * stored in one batch (each alone when the batch fails); null for a room that could not be
   * fetched.
   */
  async fetchRoomSnapshots(roomIds: readonly string[]): Promise<Array<ChatRoom | null>> {
    const rooms = new Array<ChatRoom | null>(roomIds.length).fill(null);
    const chunks: string[][] = [];
    for (let start = 0; start < roomIds.length; start += SNAPSHOTS_PER_REQUEST)
      chunks.push(roomIds.slice(start, start + SNAPSHOTS_PER_REQUEST));
    let next = 0;
    // a few requests at a time: a burst of unknown rooms does not queue up the shell's relay
    await Promise.all(
      Array.from({ length: Math.min(SNAPSHOT_FETCHES, chunks.length) }, async () => {
        while (next < chunks.length) {
          const index = next++;
          const fetched = await this.serverRooms(chunks[index]!);
          fetched.forEach((room, offset) => (rooms[index * SNAPSHOTS_PER_REQUEST + offset] = room));
        }
      }),
    );
    const fetched = rooms.filter((room): room is ChatRoom => room !== null);
    if (fetched.length === 0) return rooms;
    try {
      await this.local.persistRoomSnapshots(fetched);
    } catch (error) {
      if (fetched.length === 1) this.snapshotNotStored(fetched[0]!.id, error);
      else
        for (const room of fetched)
          await this.local
            .persistRoomSnapshot(room)
            .catch((alone: unknown) => this.snapshotNotStored(room.id, alone));
    }
    return rooms;
  }

  /**
   * The rooms of one request, in order; when the request fails as a whole each room is asked
   * alone, so that one room the server cannot answer loses only its own snapshot.
   */
  private async serverRooms(roomIds: readonly string[]): Promise<Array<ChatRoom | null>> {
    if (roomIds.length === 1) return [await this.serverRoom(roomIds[0]!)];
    let answers: Array<PromiseSettledResult<unknown>>;
    try {
      answers = await this.remote.roomItems(roomIds);
    } catch (error) {
      log.warn('[ChatRepository] 批次補房快照失敗，逐一補取', {
        count: roomIds.length,
        error: String(error),
      });
      const rooms: Array<ChatRoom | null> = [];
      for (const roomId of roomIds) rooms.push(await this.serverRoom(roomId));
      return rooms;
    }
    return answers.map((answer, index) =>
      answer.status === 'fulfilled'
        ? this.roomOf(roomIds[index]!, answer.value)
        : this.snapshotNotFetched(roomIds[index]!, answer.reason),
    );
  }

  private async serverRoom(roomId: string): Promise<ChatRoom | null> {
    try {
      return this.roomOf(roomId, await this.remote.roomItem(roomId));
    } catch (error) {
      return this.snapshotNotFetched(roomId, error);
    }
  }

  private roomOf(roomId: string, item: unknown): ChatRoom | null {
    try {
      return roomFromServer(item, { serviceNumberId: currentServiceNumberId() });
    } catch (error) {
      return this.snapshotNotFetched(roomId, error);
    }
  }

  private snapshotNotFetched(roomId: string, error: unknown): null {
    log.warn('[ChatRepository] 補單房快照失敗', { roomId, error: String(error) });
    return null;
  }

  private snapshotNotStored(roomId: string, error: unknown): void {
    log.warn('[ChatRepository] 補單房快照寫入失敗', { roomId, error: String(error) });
  }
}
