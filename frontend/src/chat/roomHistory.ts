// A room's message history: pages read from the account database and completed from the server,
// the holes under the newest page filled, runs the database refused fetched again.
import { createLogger } from '@/lib/logger';
import { messageFromServer } from './chatMappers';
import { bossOwnerId, signedIn } from './chatScope';
import type { ChatMessage } from './chatTypes';
import { fillGap, fillGapBelow, lowestSequence, type SequenceGap } from './historyGaps';
import { cardStatusOf, processCardOf, repeatsLocalStop } from './messageContent';
import { LATEST_SEQUENCE, type MessagePageQuery, type SqliteMessageStore } from './messageStore';
import type { RemoteChatRepository } from './remoteChat';

const log = createLogger('ChatRepository');

const byTime = (a: ChatMessage, b: ChatMessage) =>
  (a.sequence ?? a.createdAt) - (b.sequence ?? b.createdAt);

export class RoomHistory {
  private readonly messages: SqliteMessageStore;
  private readonly remote: RemoteChatRepository;
  private readonly now: () => number;

  constructor(options: {
    messages: SqliteMessageStore;
    remote: RemoteChatRepository;
    now: () => number;
  }) {
    this.messages = options.messages;
    this.remote = options.remote;
    this.now = options.now;
  }

  /** A server message that would undo local state is not stored. */
  private downgrades(message: ChatMessage, local: readonly ChatMessage[]): boolean {
    if (repeatsLocalStop(message, local)) return true;
    const card = processCardOf(message.structuredContent);
    if (card && cardStatusOf(card.card.status) === 'Start') {
      const stored = local.find((own) => own.id === message.id);
      const storedCard = stored ? processCardOf(stored.structuredContent) : null;
      if (storedCard && ['Cancel', 'Complete'].includes(cardStatusOf(storedCard.card.status)))
        return true;
    }
    return false;
  }

  async listRoomMessages(
    roomId: string,
    options: MessagePageQuery & { localOnly?: boolean } = {},
  ): Promise<ChatMessage[]> {
    const { sequence, pageSize = 100 } = options;
    const latest = sequence === undefined || sequence === LATEST_SEQUENCE;
    const older = !latest && sequence >= 1 && sequence <= LATEST_SEQUENCE - 1;
    const serverSequence = latest ? LATEST_SEQUENCE : sequence + 1;
    const askServer = () =>
      this.remote.lessThanSequenceMessages(roomId, serverSequence, pageSize).then(
        (items) => ({ items }),
        (error: unknown) => ({ error }),
      );
    // the latest or an older page: the server is asked while the local page is read (the local
    // read asked first, so that it is not queued behind the request)
    const localRead = this.messages.listRoomMessages(roomId, { pageSize, sequence });
    const early = !options.localOnly && (latest || older) && signedIn() ? askServer() : null;
    const localPage = await localRead;
    if (options.localOnly || !signedIn()) return localPage;
    if (!latest && !older && localPage.length > 0) return localPage;
    const answer = await (early ?? askServer());
    if ('error' in answer) {
      if (localPage.length > 0) return localPage;
      throw answer.error;
    }
    const page = await this.storeServerPage(roomId, answer.items, localPage);
    const lowest = lowestSequence(page);
    if (latest) {
      // messages shown but never stored leave a hole under the server's newest page
      const filled = lowest === undefined ? 0 : await this.fillGapBelow(roomId, lowest);
      return this.messages.listRoomMessages(roomId, { pageSize: pageSize + filled });
    }
    const reread = await this.messages.listRoomMessages(roomId, {
      pageSize,
      sequence: serverSequence,
    });
    // a full server page is the run below the anchor: local rows under it may lie beyond a hole
    // and come with the next older page instead
    const floor = answer.items.length >= pageSize ? lowest : undefined;
    const kept = localPage.filter(
      (message) =>
        floor === undefined || message.sequence === undefined || message.sequence >= floor,
    );
    const merged = new Map<string, ChatMessage>();
    for (const message of [...kept, ...reread]) merged.set(message.id, message);
    return [...merged.values()].sort(byTime);
  }

  /**
   * Maps and stores a page of server messages, except those that would undo local state (`known`
   * and the room's newest stored rows tell); answers the messages stored.
   */
  private async storeServerPage(
    roomId: string,
    items: readonly unknown[],
    known: readonly ChatMessage[],
  ): Promise<ChatMessage[]> {
    const context = { bossOwnerId: bossOwnerId(), now: this.now() };
    // the newest local rows matter only to server messages that could undo them
    const recent =
      items.length > 0 ? await this.messages.listRoomMessages(roomId, { pageSize: 20 }) : [];
    const local = [...known, ...recent];
    const page: ChatMessage[] = [];
    for (const item of items) {
      const message = messageFromServer(item, context);
      if (!message) {
        log.warn('server message without id or room dropped', { roomId });
        continue;
      }
      if (!this.downgrades(message, local)) page.push(message);
    }
    await this.messages.saveIncomingMessages(page);
    return page;
  }

  /** Fetches the run of the room's history missing below `lowest`; answers how many it stored. */
  private async fillGapBelow(roomId: string, lowest: number): Promise<number> {
    const fetching = this.runFetcher(roomId);
    const filling = fillGapBelow(lowest, {
      storedBelow: async (below) =>
        (await this.messages.listRoomMessages(roomId, { pageSize: 1, sequence: below }))[0]
          ?.sequence,
      fetchBelow: fetching.fetchBelow,
    });
    // the newest page is stored: a hole left (partly) open is filled at the next opening
    const filled = await filling.catch((error: unknown) => {
      log.warn('room history hole not filled', { roomId, error: String(error) });
      return fetching.stored();
    });
    if (filled > 0) log.info('room history hole filled from the server', { roomId, filled });
    return filled;
  }

  /**
   * Fetches and stores the room's messages of the sequences `run` names (messages the account
   * database refused); answers how many it stored. A failure ends it with what was stored.
   */
  async fetchRun(roomId: string, run: SequenceGap): Promise<number> {
    const fetching = this.runFetcher(roomId);
    const filled = await fillGap(run, fetching).catch((error: unknown) => {
      log.warn('room history run not fetched', { roomId, error: String(error) });
      return fetching.stored();
    });
    log.info('room history run fetched from the server', { roomId, ...run, filled });
    return filled;
  }

  /** Stores the server's pages below a sequence, counting what it stored. */
  private runFetcher(roomId: string) {
    let stored = 0;
    return {
      stored: () => stored,
      fetchBelow: async (below: number, size: number) => {
        const items = await this.remote.lessThanSequenceMessages(roomId, below, size);
        const page = await this.storeServerPage(roomId, items, []);
        stored += page.length;
        return page.flatMap((message) =>
          typeof message.sequence === 'number' ? [message.sequence] : [],
        );
      },
    };
  }

  async getRoomMessageById(roomId: string, messageId: string): Promise<ChatMessage | null> {
    const stored = await this.messages.getRoomMessageById(roomId, messageId);
    if (stored || !signedIn()) return stored;
    try {
      const message = messageFromServer(await this.remote.findMessage(roomId, messageId), {
        bossOwnerId: bossOwnerId(),
      });
      if (message) await this.messages.saveIncomingMessage(message);
      return message;
    } catch (error) {
      log.warn('FindMessage failed', { roomId, messageId, error: String(error) });
      return null;
    }
  }

  async prefetchRoomMessagesBatch(ids: readonly string[]): Promise<void> {
    if (!signedIn() || ids.length === 0) return;
    const batches = await this.remote.roomsMessageBatch(ids);
    const context = { bossOwnerId: bossOwnerId() };
    for (const batch of batches) {
      const messages = batch.items
        .map((item) => messageFromServer(item, context))
        .filter((message): message is ChatMessage => message !== null);
      await this.messages.saveIncomingMessages(messages);
    }
  }
}
