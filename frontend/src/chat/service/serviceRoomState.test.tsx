// What a service room's window shows of its service, against the in-process dev platform: a
// colleague's service with the customer's profile, an ended service's reply channel, and a
// service the customer left or that timed out.
import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { control, requestsOf } from '@/test/devPlatformShell';
import { refreshCrm, syncLabelStreams } from '@/sync/crmJobs';
import { openWindow } from '../windows/windowActions';
import { chatWindowOf, renderMessagesScreen } from '../windows/windowTestSupport';
import {
  MINE,
  OWNERS,
  DONE,
  platform,
  storedRoom,
  connectSocket,
  serviceWindowFixture,
} from './serviceWindowTestSupport';
import userEvent from '@testing-library/user-event';

serviceWindowFixture();

describe("a service room's window", { timeout: 40000 }, () => {
  it("shows a colleague's service without actions and the customer's profile with its labels", async () => {
    await refreshCrm();
    await syncLabelStreams();
    await renderMessagesScreen();
    await act(() => openWindow(OWNERS));
    await waitFor(() => expect(chatWindowOf(OWNERS)).not.toBeNull());
    const win = chatWindowOf(OWNERS)!;
    const bar = await within(win).findByTestId('service-bar');
    expect(within(bar).queryByRole('button', { name: '換手' })).toBeNull();
    expect(within(bar).queryByRole('button', { name: /結束/ })).toBeNull();

    fireEvent.click(within(win).getByTestId('panel-toggle'));
    const panel = await screen.findByTestId('right-panel');
    expect(within(panel).getByRole('heading', { name: '客戶資料' })).toBeInTheDocument();
    expect(await within(panel).findByText('重要')).toBeInTheDocument();
    expect(within(panel).getByText('潛在客戶')).toBeInTheDocument();
  });

  it('switches an ended Facebook service whose channel is gone to the other one from the header', async () => {
    const user = userEvent.setup();
    await control(platform, 'service/room', 'POST', {
      roomId: DONE,
      appointChannel: 'facebook',
      channels: [
        { channel: 'facebook', isAvailable: false },
        { channel: 'line', isAvailable: true },
      ],
    });
    await renderMessagesScreen();
    await act(() => openWindow(DONE));
    await waitFor(() => expect(chatWindowOf(DONE)).not.toBeNull());
    const win = chatWindowOf(DONE)!;
    const channel = await within(win).findByTestId('appointed-channel');
    await waitFor(() => expect(channel.textContent).toBe('Facebook ▾'));
    expect(
      within(win).getByText('已超過 Facebook 回覆時效，無法在此渠道回覆。請切換其他可用渠道。'),
    ).toBeInTheDocument();
    await user.click(channel);
    expect(within(win).getByRole('menuitem', { name: 'Facebook' })).toBeDisabled();
    await user.click(within(win).getByRole('menuitem', { name: 'Line' }));
    await waitFor(() =>
      expect(within(win).getByTestId('appointed-channel').textContent).toBe('Line ▾'),
    );
    expect(within(win).queryByText(/已超過 Facebook 回覆時效/)).toBeNull();
    const switches = await requestsOf(platform, 'SwitchAppointChannel');
    expect(switches.map((entry) => (entry as { variables?: unknown }).variables)).toEqual([
      { request: { roomId: DONE, channel: 'line' } },
    ]);
  });
});

describe('what the platform does to a room while it is open', { timeout: 40000 }, () => {
  it('leaves a service the customer left or that timed out without its actions', async () => {
    await connectSocket();
    await renderMessagesScreen();
    for (const [roomId, status] of [
      [MINE, 'Timeout'],
      ['room-svc-active-05', 'CustomerStop'],
    ] as const) {
      await act(() => openWindow(roomId));
      await waitFor(() => expect(chatWindowOf(roomId)).not.toBeNull());
      const bar = await within(chatWindowOf(roomId)!).findByTestId(
        'service-bar',
        {},
        { timeout: 10000 },
      );
      expect(within(bar).getByRole('button', { name: '換手' })).toBeEnabled();
      expect(
        (await control(platform, 'service/end', 'POST', { roomId, status })) as unknown,
      ).toMatchObject({
        sessionStatus: status,
      });
      await waitFor(
        () => expect(storedRoom(roomId)).toMatchObject({ session_status: status, agent_id: null }),
        {
          timeout: 10000,
        },
      );
      await waitFor(() =>
        expect(within(chatWindowOf(roomId)!).queryByRole('button', { name: '換手' })).toBeNull(),
      );
      expect(within(chatWindowOf(roomId)!).queryByRole('button', { name: '結束服務' })).toBeNull();
    }
  });
});
