// The call window beyond its chat window: a running call kept minimised when the chat window
// closes, and leading back to its room.
import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { describe, expect, it, onTestFinished } from 'vitest';
import { useWindowStore } from '@/chat/stores/windowStore';
import { control, requestsOf } from '@/test/devPlatformShell';
import { whenWindowsSettled } from '@/chat/windows/windowActions';
import { syncTenantCallConfig } from '@/tenant/callConfigSync';
import { useTenantStore } from '@/tenant/tenantStore';
import { isRoomCallConnected, useCallStore } from '../store/callStore';
import { scriptTestWindows } from '../panel/overlay/testWindows';
import {
  callWindowShown,
  countOf,
  CUSTOMER_ROOM,
  events,
  inCall,
  joinFromBanner,
  openRoom,
  platform,
  SECRETARY,
  SECRETARY_MEMBER,
  shell,
  shownBanner,
  startFromOther,
  TEAM_ROOM,
  setUpRoomCallHarness,
  windowOf,
} from './testSupport';

setUpRoomCallHarness();

async function startTeamCall(frame: HTMLElement): Promise<string> {
  fireEvent.click(await within(frame).findByTestId('room-call-action'));
  await inCall(frame, TEAM_ROOM);
  return useCallStore.getState().activeCall!.callId;
}

function closeChatWindow(frame: HTMLElement): void {
  const header = within(frame).getByTestId('chat-window-header');
  fireEvent.click(within(header).getByRole('button', { name: '更多' }));
  fireEvent.click(within(frame).getByRole('menuitem', { name: '關閉聊天室' }));
}

const minimizedBar = () => document.querySelector<HTMLElement>('[data-call-minimized]');

describe('the call window beyond the chat window', { timeout: 40000 }, () => {
  it('closing the window of a running call keeps the call, minimised, until I hang up', async () => {
    const frame = await openRoom(TEAM_ROOM);
    const callId = await startTeamCall(frame);
    const leavesBefore = shell.commandCalls('native_call_leave').length;
    closeChatWindow(frame);
    await waitFor(() => expect(useWindowStore.getState().openWindows).not.toContain(TEAM_ROOM));
    expect(
      screen.queryAllByTestId('chat-window').filter((shown) => shown.dataset.roomId === TEAM_ROOM),
    ).toEqual([]);
    const bar = await waitFor(() => {
      const shown = minimizedBar();
      expect(shown).not.toBeNull();
      return shown!;
    });
    expect(useCallStore.getState().activeCall?.callId).toBe(callId);
    expect(shell.commandCalls('native_call_leave').length).toBe(leavesBefore);

    fireEvent.click(within(bar).getByRole('button', { name: '還原通話窗口' }));
    await waitFor(() => expect(minimizedBar()).toBeNull());
    fireEvent.click(screen.getByRole('button', { name: '離開通話' }));
    await waitFor(() => expect(useCallStore.getState().activeCall).toBeNull());
    expect(shell.commandCalls('native_call_leave').length).toBeGreaterThan(leavesBefore);
    await waitFor(() => expect(screen.queryByRole('button', { name: '離開通話' })).toBeNull());
  });

  it('the minimised call of a closed customer room leads back to its chat window', async () => {
    await startFromOther({ roomId: CUSTOMER_ROOM, calleeId: SECRETARY });
    const frame = await openRoom(CUSTOMER_ROOM);
    await joinFromBanner(frame, CUSTOMER_ROOM, '接聽');
    closeChatWindow(frame);
    const bar = await waitFor(() => {
      const shown = minimizedBar();
      expect(shown).not.toBeNull();
      return shown!;
    });
    fireEvent.click(within(bar).getByRole('button', { name: '返回聊天室' }));
    await waitFor(() => expect(useWindowStore.getState().openWindows).toContain(CUSTOMER_ROOM));
    const reopened = await waitFor(() => windowOf(CUSTOMER_ROOM));
    // the same call control, now in its window again
    await waitFor(() => expect(callWindowShown(reopened)).toBe(true));
    expect(minimizedBar()).toBeNull();
    expect(isRoomCallConnected(CUSTOMER_ROOM)(useCallStore.getState())).toBe(true);
  });

  it('a camera the system refuses opens the permission dialog; a busy camera says so', async () => {
    const frame = await openRoom(TEAM_ROOM);
    await startTeamCall(frame);
    const failures = ['Permission denied by system', 'Could not start video source'];
    shell.on('native_call_set_camera_enabled', () => {
      throw new Error(failures.shift() ?? 'unexpected');
    });
    fireEvent.click(within(frame).getByRole('button', { name: '開啟攝影機' }));
    const dialog = await screen.findByRole('dialog', { name: '攝像頭權限提示' });
    expect(within(dialog).getByText('LumoDesktop 需要攝影機權限')).toBeTruthy();
    fireEvent.click(within(dialog).getByRole('button', { name: '取消' }));
    expect(screen.queryByRole('dialog')).toBeNull();

    fireEvent.click(within(frame).getByRole('button', { name: '開啟攝影機' }));
    await screen.findByText('攝像頭暫時不可用，請確認設備未被其他應用佔用後重試');
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(within(frame).getByRole('button', { name: '開啟攝影機' })).toBeTruthy();
  });

  it('records a team call as the recording notices say, and shows a refused start', async () => {
    const before = await control<{ callConfig: { enableRecording: boolean } }>(
      platform,
      'calls/config',
      'POST',
      {},
    );
    onTestFinished(async () => {
      await control(platform, 'calls/config', 'POST', {
        enableRecording: before.callConfig.enableRecording,
      });
    });
    await control(platform, 'calls/config', 'POST', { enableRecording: true });
    await act(() =>
      syncTenantCallConfig(useTenantStore.getState().context!.currentTenantId!, { force: true }),
    );
    const frame = await openRoom(TEAM_ROOM);
    const callId = await startTeamCall(frame);
    // the platform stops offering recording before the client hears of it
    await control(platform, 'calls/config', 'POST', { enableRecording: false });
    fireEvent.click(await within(frame).findByRole('button', { name: '開始錄音' }));
    await screen.findByText('此團隊未開通通話錄音');
    expect(within(frame).queryByText('錄音中')).toBeNull();

    await control(platform, 'calls/config', 'POST', { enableRecording: true });
    fireEvent.click(await within(frame).findByRole('button', { name: '開始錄音' }));
    await within(frame).findByText('錄音中');
    expect((await requestsOf(platform, 'StartCallRecording')).at(-1)?.variables).toEqual({
      request: { callSessionId: callId },
    });
    fireEvent.click(within(frame).getByRole('button', { name: '結束錄音' }));
    await within(frame).findByRole('button', { name: '開始錄音' });
    expect(within(frame).queryByText('錄音中')).toBeNull();
    // a recording started elsewhere shows here too
    await control(platform, 'calls/recording', 'POST', { callSessionId: callId, event: 'Start' });
    await within(frame).findByText('錄音中');
  });
});

describe('calls with the customer', { timeout: 40000 }, () => {
  it('invites the customer from the composer, and shows a refused invitation', async () => {
    const frame = await openRoom(CUSTOMER_ROOM);
    const openInvitation = async () => {
      const composer = within(frame).getByTestId('composer');
      fireEvent.click(within(composer).getByRole('button', { name: '更多' }));
      fireEvent.click(await within(composer).findByRole('button', { name: '邀請通話' }));
      return within(frame).findByRole('dialog', { name: '發送通話邀請' });
    };
    await control(platform, 'failures', 'POST', {
      kind: 'refusal',
      operationName: 'SendCallInvitation',
      msg: '客戶暫時無法接收邀請',
      times: 1,
    });
    let dialog = await openInvitation();
    expect(
      within(dialog).getByText('確定要向此客戶發送通話邀請嗎？邀請連結有效期限為 7 天。'),
    ).toBeTruthy();
    fireEvent.click(within(dialog).getByRole('button', { name: '確認發送' }));
    await screen.findByText('客戶暫時無法接收邀請');
    expect(within(frame).getByRole('dialog', { name: '發送通話邀請' })).toBe(dialog);
    fireEvent.click(within(dialog).getByRole('button', { name: '取消' }));
    expect(within(frame).queryByRole('dialog')).toBeNull();

    const before = (await control<{ invitations: unknown[] }>(platform, 'calls')).invitations;
    dialog = await openInvitation();
    fireEvent.click(within(dialog).getByRole('button', { name: '確認發送' }));
    await screen.findByText('通話邀請已發送');
    await waitFor(() => expect(within(frame).queryByRole('dialog')).toBeNull());
    expect(within(frame).queryByTestId('more-panel')).toBeNull();
    const after = (await control<{ invitations: Array<{ roomId: string }> }>(platform, 'calls'))
      .invitations;
    expect(after.length).toBe(before.length + 1);
    expect(after.at(-1)?.roomId).toBe(CUSTOMER_ROOM);
  });

  it('a team room offers no invitation', async () => {
    const frame = await openRoom(TEAM_ROOM);
    const composer = await within(frame).findByTestId('composer');
    fireEvent.click(within(composer).getByRole('button', { name: '更多' }));
    await within(frame).findByTestId('more-panel');
    expect(within(frame).queryByRole('button', { name: '邀請通話' })).toBeNull();
  });

  it.each([
    ['joined through an invitation, without camera and share', 'invite-77', false],
    ['joined without one, with both', undefined, true],
  ])('a customer call %s', async (_name, invitationId, media) => {
    await startFromOther({ roomId: CUSTOMER_ROOM, calleeId: SECRETARY, invitationId });
    const frame = await openRoom(CUSTOMER_ROOM);
    await joinFromBanner(frame, CUSTOMER_ROOM, '接聽');
    const capabilities = useCallStore.getState().activeCall!.capabilities;
    expect([capabilities.canPublishVideo, capabilities.canShareScreen]).toEqual([media, media]);
    expect(within(frame).queryByRole('button', { name: '開啟攝影機' }) !== null).toBe(media);
    expect(within(frame).queryByRole('button', { name: '開始螢幕共享' }) !== null).toBe(media);
    expect(within(frame).getByRole('button', { name: '關閉麥克風' })).toBeTruthy();
  });
});

describe('screen shares in a call', { timeout: 40000 }, () => {
  const shareCommands = () =>
    shell
      .commandCalls('native_call_set_screen_share_enabled')
      .map((call) => (call.args as { enabled?: boolean }).enabled);

  async function shareDesktop(frame: HTMLElement): Promise<void> {
    shell.on('native_call_list_screen_share_sources', () => [
      { id: 'screen:0', kind: 'display', name: '桌面', detail: null, previewUrl: null },
    ]);
    fireEvent.click(within(frame).getByRole('button', { name: '開始螢幕共享' }));
    fireEvent.click(await screen.findByText('桌面'));
    fireEvent.click(screen.getByRole('button', { name: '開始共享' }));
    await waitFor(() => expect(shareCommands().at(-1)).toBe(true));
  }

  it('sharing in a team call puts up the call-share windows, whose buttons act on the call', async () => {
    const windows = scriptTestWindows(shell);
    const frame = await openRoom(TEAM_ROOM);
    await startTeamCall(frame);
    await shareDesktop(frame);
    await waitFor(() =>
      expect([...windows.open.keys()].sort()).toEqual([
        'call-share-controls',
        'call-share-members',
      ]),
    );
    // the windows stand in for the in-page call window
    await waitFor(() => expect(screen.queryByText('共享中')).toBeNull());
    const members = windows.delivered.filter((entry) => entry.target === 'call-share-members');
    expect(members.at(-1)?.payload).toMatchObject({
      microphoneEnabled: true,
      participants: [expect.objectContaining({ identity: SECRETARY_MEMBER, isLocal: true })],
    });

    windows.shell.emit('call-share-overlay-action', { action: 'toggle-microphone' });
    await waitFor(() =>
      expect(
        shell
          .commandCalls('native_call_set_microphone_enabled')
          .map((call) => (call.args as { enabled?: boolean }).enabled)
          .at(-1),
      ).toBe(false),
    );
    windows.shell.emit('call-share-overlay-action', { action: 'stop-share' });
    await waitFor(() => expect(shareCommands().at(-1)).toBe(false));
    await waitFor(() => expect(windows.open.size).toBe(0));
    expect(isRoomCallConnected(TEAM_ROOM)(useCallStore.getState())).toBe(true);
    expect(within(frame).getByRole('button', { name: '開啟麥克風' })).toBeTruthy();
  });

  it('a remote share while I share stops mine and presents theirs', async () => {
    const frame = await openRoom(TEAM_ROOM);
    const callId = await startTeamCall(frame);
    shell.on('native_call_list_screen_share_sources', () => [
      { id: 'screen:0', kind: 'display', name: '桌面', detail: null, previewUrl: null },
    ]);
    fireEvent.click(within(frame).getByRole('button', { name: '開始螢幕共享' }));
    fireEvent.click(await screen.findByText('桌面'));
    fireEvent.click(screen.getByRole('button', { name: '開始共享' }));
    await waitFor(() => expect(shareCommands()).toEqual([true]));
    await screen.findByText('共享中');

    const owner = `tenant_tenant-demo_participant_${callId}_emp-demo-owner-pc`;
    events.push(
      { type: 'participantConnected', participantIdentity: owner, participantName: '示範擁有者' },
      {
        type: 'trackSubscribed',
        participantIdentity: owner,
        trackSid: 'TR_share',
        trackKind: 'video',
        source: 'screen_share',
      },
    );
    await waitFor(() => expect(shareCommands()).toEqual([true, false]));
    await within(frame).findByRole('button', { name: '開始螢幕共享' });
    expect(screen.queryByText('共享中')).toBeNull();
    await within(frame).findByText('示範擁有者 正在共享螢幕');
  });
});

describe('the call line of the messages', { timeout: 40000 }, () => {
  it('asks how to join an offered call, and brings back the minimised call', async () => {
    const frame = await openRoom(TEAM_ROOM);
    await act(() => whenWindowsSettled());
    const callId = await startFromOther({ roomId: TEAM_ROOM });
    await shownBanner(frame);
    const line = await within(frame).findByTestId('call-join');
    const createsBefore = await countOf('CreateCall');
    fireEvent.click(line);
    const dialog = await screen.findByRole('dialog', { name: '加入通話' });
    fireEvent.click(within(dialog).getByRole('button', { name: '加入' }));
    await inCall(frame, TEAM_ROOM);
    expect(useCallStore.getState().activeCall?.callId).toBe(callId);
    expect(await countOf('CreateCall')).toBe(createsBefore);

    fireEvent.click(within(frame).getByRole('button', { name: '縮小通話窗口' }));
    await waitFor(() => expect(minimizedBar()).not.toBeNull());
    fireEvent.click(within(frame).getByTestId('call-join'));
    await waitFor(() => expect(minimizedBar()).toBeNull());
    expect(callWindowShown(frame)).toBe(true);
  });
});
