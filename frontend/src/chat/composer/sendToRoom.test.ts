// Sending the composed text against the in-process dev platform: one send for a repeated press,
// the input given back when it did not go out, mentions, merged rooms and takeovers.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { withDevPlatform } from '@/auth/testSupport';
import { control, requestsOf, type DevPlatform } from '@/test/devPlatformShell';
import { loadRooms } from '../roomList/roomLoading';
import { resetChatStores } from '../roomList/scopeReset';
import { updateRoom } from '../roomList/roomUpdates';
import { useWindowStore } from '../stores/windowStore';
import { whenChatIdle } from '../roomList/chatBackground';
import { roomMessagesOf } from '../stores/roomMessagesStore';
import { TakeoverConfirmationRequiredError } from '../sending/sendErrors';
import { registerSendOwnershipCheck } from '../sending/sendOwnership';
import { registerTakeoverPrompt } from '../sending/takeoverPrompt';
import { signedInSecretary } from '../testSupport';
import {
  addComposerMention,
  changeComposerText,
  composerStateOf,
  enterComposerRoom,
  resetComposerStore,
  setReplyTarget,
} from './composerStore';
import { ALL_CANDIDATE } from './mentions';
import { sendToRoom } from './sendToRoom';

const devPlatform = withDevPlatform();
const ROOM = 'room-svc-active-02';
const TARGET = 'room-svc-active-01';
let platform: DevPlatform;

const sentRequests = async () =>
  (await requestsOf(platform, 'SendMessage')).map(
    (r) => r.variables!.request as { type: string; content: { text: string }; id?: string },
  );

beforeEach(async () => {
  platform = devPlatform();
  await signedInSecretary(platform);
  resetChatStores();
  resetComposerStore();
  await loadRooms();
  await whenChatIdle();
  enterComposerRoom(ROOM, undefined);
}, 30000);

afterEach(() => {
  registerSendOwnershipCheck(null);
  registerTakeoverPrompt(null);
});

describe('sendToRoom', { timeout: 30000 }, () => {
  it('sends a repeated press once and clears the field at once', async () => {
    changeComposerText(ROOM, '  twice  ', 9);
    const first = sendToRoom(ROOM, { text: 'twice' });
    const second = sendToRoom(ROOM, { text: 'twice' });
    expect(await Promise.all([first, second])).toEqual(['sent', 'in-flight']);
    const fromField = sendToRoom(ROOM);
    expect(composerStateOf(ROOM).text).toBe('');
    expect(await fromField).toBe('sent');
    expect((await sentRequests()).map((r) => r.content.text)).toEqual(['twice', 'twice']);
  });

  it('sends a mention only while its token is still in the text', async () => {
    changeComposerText(ROOM, 'hi @All ', 8);
    addComposerMention(ROOM, ALL_CANDIDATE.mention);
    changeComposerText(ROOM, 'hi ', 3);
    expect(await sendToRoom(ROOM)).toBe('sent');
    changeComposerText(ROOM, 'hey @All ', 9);
    addComposerMention(ROOM, ALL_CANDIDATE.mention);
    expect(await sendToRoom(ROOM)).toBe('sent');
    expect((await sentRequests()).map((r) => r.type)).toEqual(['Text', 'At']);
  });

  it('keeps the reply target until the send succeeds and sends it as the replied message', async () => {
    const replied = {
      id: 'm-old',
      roomId: ROOM,
      sender: 'customer',
      type: 'text' as const,
      text: 'q',
      createdAt: 1,
      status: 'read' as const,
    };
    setReplyTarget(ROOM, replied);
    changeComposerText(ROOM, 'answer', 6);
    expect(await sendToRoom(ROOM)).toBe('sent');
    expect(composerStateOf(ROOM).replyTo).toBeNull();
    const [reply] = await requestsOf(platform, 'ReplyMessage');
    expect((reply!.variables!.request as { nearMessageId: string }).nearMessageId).toBe('m-old');
  });

  it('puts the text and mentions back when the send is refused before it starts', async () => {
    registerSendOwnershipCheck(() => Promise.reject(new Error('boom')));
    changeComposerText(ROOM, 'keep @All', 9);
    addComposerMention(ROOM, ALL_CANDIDATE.mention);
    await expect(sendToRoom(ROOM)).rejects.toThrow('boom');
    expect(composerStateOf(ROOM)).toMatchObject({
      text: 'keep @All',
      mentions: [ALL_CANDIDATE.mention],
    });
  });

  it('keeps the input for a takeover and sends it once the room was taken over', async () => {
    let owned = false;
    registerSendOwnershipCheck(async (roomId) => {
      if (!owned) throw new TakeoverConfirmationRequiredError(roomId, 'agent');
    });
    changeComposerText(ROOM, 'mine now', 8);
    expect(await sendToRoom(ROOM)).toBe('takeover');
    expect(composerStateOf(ROOM).text).toBe('mine now');
    expect(await sentRequests()).toEqual([]);
    registerTakeoverPrompt(async () => {
      owned = true;
      return true;
    });
    expect(await sendToRoom(ROOM)).toBe('sent');
    expect((await sentRequests()).map((r) => r.content.text)).toEqual(['mine now']);
    expect(composerStateOf(ROOM).text).toBe('');
  });

  it('opens the target of a merged room', async () => {
    updateRoom(ROOM, { mergeTargetRoomId: TARGET });
    await control(platform, 'failures', 'POST', {
      kind: 'errors',
      operationName: 'SendMessage',
      times: 1,
      msg: 'ROOM_MERGED',
    });
    changeComposerText(ROOM, 'too late', 8);
    expect(await sendToRoom(ROOM)).toBe('merged');
    expect(useWindowStore.getState().activeRoomId).toBe(TARGET);
    expect(composerStateOf(ROOM).text).toBe('too late');
    expect(roomMessagesOf(ROOM)[0]!.status).toBe('failed');
    useWindowStore.setState({ activeRoomId: null });
    expect(await sendToRoom(ROOM, { readOnly: true })).toBe('read-only');
    expect(useWindowStore.getState().activeRoomId).toBe(TARGET);
  });
});
