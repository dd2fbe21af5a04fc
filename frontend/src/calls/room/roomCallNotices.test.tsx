// A chat window's call control following its room's call notices: offering and ringing a call
// announced elsewhere, its end pushed by the platform, and switches of my call between devices.
import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { control, requestsOf } from '@/test/devPlatformShell';
import { pagePushes } from '@/realtime/pagePushes';
import { whenWindowsSettled } from '@/chat/windows/windowActions';
import { useCallStore } from '../store/callStore';
import { JOIN_CUE, LEAVE_CUE, RING_TONES } from '../toast/callTones';
import { announceIncomingCallAnswer } from '../toast/incomingCallAnswer';
import {
  banner,
  callWindowShown,
  countOf,
  inCall,
  joinFromBanner,
  joins,
  openRoom,
  platform,
  played,
  pushDisconnect,
  SECRETARY,
  shell,
  shownBanner,
  startFromOther,
  TEAM_ROOM,
  setUpRoomCallHarness,
} from './testSupport';

setUpRoomCallHarness();

describe('the call control following the room', { timeout: 40000 }, () => {
  it('offers and rings a call announced by a notice, stops ringing when closed, and a pushed end ends it here with the leave cue', async () => {
    const frame = await openRoom(TEAM_ROOM);
    await act(() => whenWindowsSettled());
    const callId = await startFromOther({ roomId: TEAM_ROOM, form: 'notice' });
    const offer = await shownBanner(frame);
    expect(offer.dataset.callSessionId).toBe(callId);
    expect(within(offer).getByTestId('room-call-banner-text').textContent).toBe(
      '示範擁有者正在語音通話',
    );
    await waitFor(() => expect(played(RING_TONES)).toHaveLength(1));
    const ring = played(RING_TONES)[0]!;
    expect(ring.closed).toBe(false);

    // joining stops the ring and plays the join cue once
    fireEvent.click(within(offer).getByRole('button', { name: '加入通話' }));
    await inCall(frame, TEAM_ROOM);
    await waitFor(() => expect(ring.closed).toBe(true));
    await waitFor(() => expect(played(JOIN_CUE)).toHaveLength(1));
    expect(played(LEAVE_CUE)).toHaveLength(0);

    const endsBefore = await countOf('EndCall');
    await control(platform, 'calls/end', 'POST', { callSessionId: callId, event: 'End' });
    await waitFor(() => expect(useCallStore.getState().activeCall).toBeNull());
    expect(callWindowShown(frame)).toBe(false);
    expect(played(LEAVE_CUE)).toHaveLength(1);
    expect(shell.commandCalls('native_call_leave').length).toBeGreaterThan(0);
    expect(await countOf('EndCall')).toBe(endsBefore);
    expect(banner(frame)).toBeNull();
    expect(played(RING_TONES)).toHaveLength(1);

    // another offer rings again; closing the banner silences it
    const next = await startFromOther({ roomId: TEAM_ROOM, form: 'notice' });
    await waitFor(() => expect(banner(frame)?.dataset.callSessionId).toBe(next));
    await waitFor(() => expect(played(RING_TONES)).toHaveLength(2));
    fireEvent.click(within(banner(frame)!).getByRole('button', { name: '關閉通話提示' }));
    await waitFor(() => expect(played(RING_TONES)[1]!.closed).toBe(true));
  });

  it('a switch of my call to my phone ends it here with the device named; a later takeover of that call is silent, of another call it says so', async () => {
    const frame = await openRoom(TEAM_ROOM);
    await act(() => whenWindowsSettled());
    const callId = await startFromOther({ roomId: TEAM_ROOM });
    await joinFromBanner(frame, TEAM_ROOM);
    const endsBefore = await countOf('EndCall');
    await control(platform, 'calls/device-switch', 'POST', {
      callSessionId: callId,
      accountId: SECRETARY,
      sourceOsType: 'pc',
      targetOsType: 'ios',
    });
    await screen.findByText('通話已切換至iPhone');
    await waitFor(() => expect(useCallStore.getState().activeCall).toBeNull());
    expect(callWindowShown(frame)).toBe(false);
    expect(await countOf('EndCall')).toBe(endsBefore);

    // back on this device, the media server drops me for a duplicate identity: no word of it
    await joinFromBanner(frame, TEAM_ROOM);
    pushDisconnect('DUPLICATE_IDENTITY');
    await waitFor(() => expect(useCallStore.getState().activeCall).toBeNull());
    expect(screen.queryByText('通話已在其他設備接通')).toBeNull();

    await control(platform, 'calls/end', 'POST', { callSessionId: callId, event: 'End' });
    await waitFor(() => expect(banner(frame)).toBeNull());
    await startFromOther({ roomId: TEAM_ROOM });
    await joinFromBanner(frame, TEAM_ROOM);
    pushDisconnect('DUPLICATE_IDENTITY');
    await screen.findByText('通話已在其他設備接通');
    await waitFor(() => expect(useCallStore.getState().activeCall).toBeNull());
    expect(callWindowShown(frame)).toBe(false);
  });

  it('a switch naming another member, or to this kind of device, leaves my call running', async () => {
    const frame = await openRoom(TEAM_ROOM);
    await act(() => whenWindowsSettled());
    const callId = await startFromOther({ roomId: TEAM_ROOM });
    await joinFromBanner(frame, TEAM_ROOM);
    for (const body of [
      { accountId: 'acc-demo-owner', sourceOsType: 'pc', targetOsType: 'ios' },
      { accountId: SECRETARY, sourceOsType: 'ios', targetOsType: 'pc' },
    ])
      await control(platform, 'calls/device-switch', 'POST', { callSessionId: callId, ...body });
    // a pushed member notice goes after them on the same channel: once the page has taken it,
    // it has taken the switches too
    const memberNoticeTaken = new Promise<void>((resolve) => {
      const stop = pagePushes.on('callMemberLeave', () => {
        stop();
        resolve();
      });
    });
    await control(platform, 'calls/member', 'POST', {
      callSessionId: callId,
      accountId: 'acc-demo-owner',
      event: 'Leave',
    });
    await act(() => memberNoticeTaken);
    expect(useCallStore.getState().activeCall?.callId).toBe(callId);
    expect(screen.queryByText(/通話已切換至/)).toBeNull();
  });

  it('a toast answer while my account is in the call on a phone asks, and switching moves the call here', async () => {
    const callId = await startFromOther({ roomId: TEAM_ROOM });
    await control(platform, 'calls/member', 'POST', {
      callSessionId: callId,
      accountId: SECRETARY,
      event: 'Join',
      osType: 'ios',
    });
    const frame = await openRoom(TEAM_ROOM);
    const joinsBefore = await countOf('JoinCall');
    act(() => announceIncomingCallAnswer({ roomId: TEAM_ROOM, callSessionId: callId }));
    const dialog = await screen.findByRole('dialog', { name: '選擇通話設備' });
    expect(within(dialog).getByRole('button', { name: '加入當前設備' })).toBeTruthy();
    fireEvent.click(within(dialog).getByRole('button', { name: '切換設備' }));
    await inCall(frame, TEAM_ROOM);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect((await requestsOf(platform, 'SwitchCallDevice')).at(-1)?.variables).toEqual({
      request: { callSessionId: callId },
    });
    expect(await countOf('JoinCall')).toBe(joinsBefore);
    expect(useCallStore.getState().activeCall).toMatchObject({ callId, roomId: TEAM_ROOM });
    expect(joins().at(-1)?.livekitUrl).toBe(`sim://${callId}`);
  });

  it('the banner of a call my account is in on a phone says so and its join asks first', async () => {
    const callId = await startFromOther({ roomId: TEAM_ROOM, form: 'notice' });
    const frame = await openRoom(TEAM_ROOM);
    await act(() => whenWindowsSettled());
    await control(platform, 'calls/member', 'POST', {
      callSessionId: callId,
      accountId: SECRETARY,
      event: 'Join',
      osType: 'ios',
    });
    const offer = await shownBanner(frame);
    await waitFor(() =>
      expect(within(offer).getByTestId('room-call-banner-text').textContent).toBe(
        '目前帳號已有其他設備正在通話',
      ),
    );
    fireEvent.click(within(offer).getByRole('button', { name: '加入通話' }));
    const dialog = await screen.findByRole('dialog', { name: '選擇通話設備' });
    fireEvent.click(within(dialog).getByRole('button', { name: '加入當前設備' }));
    await inCall(frame, TEAM_ROOM);
    expect((await requestsOf(platform, 'JoinCall')).at(-1)?.variables).toEqual({
      request: { callSessionId: callId },
    });
  });
});
