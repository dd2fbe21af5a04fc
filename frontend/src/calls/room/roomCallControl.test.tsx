// A chat window's call control: starting a call, joining the one the banner offers, hanging up
// (leave or end for everybody) and answering from the toast.
import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { control, requestsOf } from '@/test/devPlatformShell';
import { whenWindowsSettled } from '@/chat/windows/windowActions';
import { useCallStore } from '../store/callStore';
import { announceIncomingCallAnswer } from '../toast/incomingCallAnswer';
import {
  applyEngineEvents,
  banner,
  callWindowHangUp,
  callWindowShown,
  countOf,
  CUSTOMER_ROOM,
  inCall,
  joins,
  openRoom,
  platform,
  platformCalls,
  SECRETARY,
  SECRETARY_MEMBER,
  shell,
  shownBanner,
  startFromOther,
  TEAM_ROOM,
  setUpRoomCallHarness,
} from './testSupport';

setUpRoomCallHarness();

describe('the call control of a chat window', { timeout: 40000 }, () => {
  it('starts a team call from the header, shows the call window first below the header, and leaving offers rejoining', async () => {
    const frame = await openRoom(TEAM_ROOM);
    const [endsBefore, joinsBefore] = [await countOf('EndCall'), await countOf('JoinCall')];
    const action = await within(frame).findByTestId('room-call-action');
    expect(action.textContent).toContain('開始通話');
    fireEvent.click(action);

    await inCall(frame, TEAM_ROOM);
    const created = await requestsOf(platform, 'CreateCall');
    expect(created.at(-1)?.variables).toEqual({ request: { roomId: TEAM_ROOM } });
    const callId = useCallStore.getState().activeCall!.callId;
    expect(joins()).toEqual([
      expect.objectContaining({
        livekitUrl: `sim://${callId}`,
        microphoneEnabled: true,
        cameraEnabled: false,
        participantIdentity: SECRETARY_MEMBER,
      }),
    ]);
    expect(String(joins()[0]?.token)).toContain(`_participant_${callId}_`);
    const header = within(frame).getByTestId('chat-window-header');
    expect(header.nextElementSibling?.contains(callWindowHangUp(frame))).toBe(true);
    expect(within(frame).getByTestId('room-call-action').textContent).toContain('通話中');

    const status = (await platformCalls()).find((call) => call.callSessionId === callId)?.status;
    fireEvent.click(callWindowHangUp(frame)!);
    await waitFor(() => expect(useCallStore.getState().activeCall).toBeNull());
    expect(callWindowShown(frame)).toBe(false);
    expect(await countOf('EndCall')).toBe(endsBefore);
    expect(shell.commandCalls('native_call_leave').length).toBeGreaterThan(0);
    expect((await platformCalls()).find((call) => call.callSessionId === callId)?.status).toBe(
      status,
    );
    const offer = await waitFor(() => {
      const shown = banner(frame);
      expect(shown?.dataset.callSessionId).toBe(callId);
      return shown!;
    });
    fireEvent.click(within(offer).getByRole('button', { name: '加入通話' }));
    await inCall(frame, TEAM_ROOM);
    expect(await countOf('JoinCall')).toBe(joinsBefore + 2);
    // in the call, the banner names it and offers no join
    await waitFor(() => expect(banner(frame)?.dataset.active).toBe('true'));
    expect(within(banner(frame)!).queryByRole('button', { name: '加入通話' })).toBeNull();
  });

  it("shows a member's avatar picture in the call window, initials for a member without one", async () => {
    await control(platform, 'calls/avatar', 'POST', {
      roomId: TEAM_ROOM,
      memberId: 'emp-demo-owner',
    });
    await startFromOther({ roomId: TEAM_ROOM });
    const frame = await openRoom(TEAM_ROOM);
    fireEvent.click(within(await shownBanner(frame)).getByRole('button', { name: '加入通話' }));
    await inCall(frame, TEAM_ROOM);
    const tile = (identity: string) =>
      frame.querySelector<HTMLElement>(`[data-call-window] [data-participant="${identity}"]`);
    const picture = await waitFor(() => {
      const found = tile('emp-demo-owner')?.querySelector('img');
      expect(found).not.toBeNull();
      return found!;
    });
    expect(picture.getAttribute('src')).toMatch(/^data:image\/png;base64,iVBORw0KGgo/);
    expect(tile('emp-demo-owner')?.querySelector('[data-tile-name]')?.textContent).toBe(
      '示範擁有者',
    );
    expect(tile(SECRETARY_MEMBER)?.querySelector('img')).toBeNull();
    expect(tile(SECRETARY_MEMBER)?.textContent).toContain('示範');
  });

  it('the banner of the call I am in: its title, its leave button, and closing it', async () => {
    const frame = await openRoom(TEAM_ROOM);
    fireEvent.click(await within(frame).findByTestId('room-call-action'));
    await inCall(frame, TEAM_ROOM);
    const callId = useCallStore.getState().activeCall!.callId;
    const shown = await waitFor(() => {
      const found = banner(frame);
      expect(found?.dataset.active).toBe('true');
      return found!;
    });
    expect(shown.dataset.callSessionId).toBe(callId);
    // the call I created carries my name
    expect(within(shown).getByTestId('room-call-banner-text').textContent).toBe(
      '示範秘書正在語音通話',
    );
    expect(within(shown).queryByRole('button', { name: '加入通話' })).toBeNull();
    fireEvent.click(within(shown).getByRole('button', { name: '關閉通話提示' }));
    expect(banner(frame)).toBeNull();
    expect(callWindowShown(frame)).toBe(true);

    // after leaving, the banner is back offering the call
    fireEvent.click(callWindowHangUp(frame)!);
    await waitFor(() => expect(useCallStore.getState().activeCall).toBeNull());
    const offer = await shownBanner(frame);
    expect(offer.dataset.active).toBe('false');
    fireEvent.click(within(offer).getByRole('button', { name: '加入通話' }));
    await inCall(frame, TEAM_ROOM);
    const endsBefore = await countOf('EndCall');
    const again = await waitFor(() => {
      const found = banner(frame);
      expect(found?.dataset.active).toBe('true');
      return found!;
    });
    // the banner's leave button only leaves a team call
    fireEvent.click(within(again).getByRole('button', { name: '離開通話' }));
    await waitFor(() => expect(useCallStore.getState().activeCall).toBeNull());
    expect(callWindowShown(frame)).toBe(false);
    expect(await countOf('EndCall')).toBe(endsBefore);
    await waitFor(() => expect(banner(frame)?.dataset.active).toBe('false'));
  });

  it("joins another member's team call from the banner, or closes the banner", async () => {
    const frame = await openRoom(TEAM_ROOM);
    await act(() => whenWindowsSettled());
    const callId = await startFromOther({ roomId: TEAM_ROOM });
    const offer = await shownBanner(frame);
    const createsBefore = await countOf('CreateCall');
    expect(within(offer).getByTestId('room-call-banner-text').textContent).toBe(
      '示範擁有者正在語音通話',
    );
    // while another call is offered, the header asks which way to go instead of creating one
    fireEvent.click(within(frame).getByTestId('room-call-action'));
    const dialog = await screen.findByRole('dialog', { name: '加入通話' });
    expect(within(dialog).getByText('請選擇下方的通話操作。')).toBeTruthy();
    fireEvent.click(within(dialog).getByRole('button', { name: '取消' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(await countOf('CreateCall')).toBe(createsBefore);

    fireEvent.click(within(offer).getByRole('button', { name: '加入通話' }));
    await inCall(frame, TEAM_ROOM);
    const joined = await requestsOf(platform, 'JoinCall');
    expect(joined.at(-1)?.variables).toEqual({ request: { callSessionId: callId } });
    expect(joins()[0]?.livekitUrl).toBe(`sim://${callId}`);
    expect(useCallStore.getState().activeCall).toMatchObject({ callId, roomId: TEAM_ROOM });
  });

  it('closing the banner hides the offer of that call', async () => {
    const frame = await openRoom(TEAM_ROOM);
    await startFromOther({ roomId: TEAM_ROOM });
    const offer = await shownBanner(frame);
    fireEvent.click(within(offer).getByRole('button', { name: '關閉通話提示' }));
    expect(banner(frame)).toBeNull();
  });

  it('rejects a customer call from the banner, or shows the refusal', async () => {
    const callId = await startFromOther({ roomId: CUSTOMER_ROOM, calleeId: SECRETARY });
    const frame = await openRoom(CUSTOMER_ROOM);
    const offer = await shownBanner(frame);
    await control(platform, 'failures', 'POST', {
      kind: 'refusal',
      operationName: 'RejectCall',
      msg: '拒接暫時不可用',
      times: 1,
    });
    fireEvent.click(within(offer).getByRole('button', { name: '拒絕' }));
    await screen.findByText('拒接暫時不可用');
    expect(banner(frame)).not.toBeNull();
    fireEvent.click(within(offer).getByRole('button', { name: '拒絕' }));
    await waitFor(() => expect(banner(frame)).toBeNull());
    const call = (await platformCalls()).find((item) => item.callSessionId === callId);
    expect(call?.members).toContainEqual(
      expect.objectContaining({ memberId: SECRETARY_MEMBER, status: 'Rejected' }),
    );
  });

  it('a refused start toasts the refusal and leaves no call and no media join', async () => {
    const frame = await openRoom(TEAM_ROOM);
    await control(platform, 'failures', 'POST', {
      kind: 'refusal',
      operationName: 'CreateCall',
      msg: '通話額度已用完',
      times: 1,
    });
    fireEvent.click(await within(frame).findByTestId('room-call-action'));
    await screen.findByText('通話額度已用完');
    expect(useCallStore.getState().activeCall).toBeNull();
    expect(joins()).toEqual([]);
    expect(callWindowShown(frame)).toBe(false);
    expect(within(frame).getByTestId('room-call-action').textContent).toContain('開始通話');
  });

  it.each([
    ['ends the call for everybody', null, true],
    ['only leaves while my account is in it from a phone', 'ios', false],
  ])('hanging up in a customer room %s', async (_name, otherDevice, ends) => {
    // the room's record, read when the window opens, names the callee
    const callId = await startFromOther({ roomId: CUSTOMER_ROOM, calleeId: SECRETARY });
    const frame = await openRoom(CUSTOMER_ROOM);
    const endsBefore = await countOf('EndCall');
    const offer = await shownBanner(frame);
    expect(within(offer).getByTestId('room-call-banner-text').textContent).toMatch(/正在語音來電$/);
    fireEvent.click(within(offer).getByRole('button', { name: '接聽' }));
    await inCall(frame, CUSTOMER_ROOM);
    // a customer room in its call shows no banner
    expect(banner(frame)).toBeNull();
    if (otherDevice) {
      const identity = `tenant_t_participant_${callId}_${SECRETARY_MEMBER}-${otherDevice}`;
      await applyEngineEvents({ type: 'participantConnected', participantIdentity: identity });
    }
    fireEvent.click(within(frame).getByRole('button', { name: '離開通話' }));
    await waitFor(() => expect(useCallStore.getState().activeCall).toBeNull());
    if (ends) {
      await waitFor(async () => expect(await countOf('EndCall')).toBe(endsBefore + 1));
      expect((await requestsOf(platform, 'EndCall')).at(-1)?.variables).toEqual({
        request: { callSessionId: callId },
      });
      const call = (await platformCalls()).find((item) => item.callSessionId === callId);
      expect(call?.status).not.toBe('Running');
      expect(banner(frame)).toBeNull();
    } else {
      expect(await countOf('EndCall')).toBe(endsBefore);
      await waitFor(() => expect(banner(frame)?.dataset.callSessionId).toBe(callId));
    }
  });

  it('joins in the window a call answered from the toast, and refuses one that has ended', async () => {
    const callId = await startFromOther({ roomId: TEAM_ROOM });
    announceIncomingCallAnswer({ roomId: TEAM_ROOM, callSessionId: callId });
    const frame = await openRoom(TEAM_ROOM);
    await inCall(frame, TEAM_ROOM);
    expect(useCallStore.getState().activeCall?.callId).toBe(callId);
    fireEvent.click(callWindowHangUp(frame)!);
    await waitFor(() => expect(useCallStore.getState().activeCall).toBeNull());

    const ended = await startFromOther({ roomId: TEAM_ROOM });
    await control(platform, 'calls/end', 'POST', { callSessionId: ended, event: 'End' });
    const joinsBefore = (await requestsOf(platform, 'JoinCall')).length;
    act(() => announceIncomingCallAnswer({ roomId: TEAM_ROOM, callSessionId: ended }));
    await screen.findByText('此通話已結束或狀態已更新');
    expect((await requestsOf(platform, 'JoinCall')).length).toBe(joinsBefore);
    expect(useCallStore.getState().activeCall).toBeNull();
  });
});
