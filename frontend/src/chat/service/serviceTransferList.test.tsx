// The team room's list of services waiting for a colleague, against the in-process dev platform:
// listed, opened and emptied as the owner starts and cancels, and kept when a reload fails.
import { act, waitFor, within } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { control, requestsOf } from '@/test/devPlatformShell';
import { chatWindowOf, clickRoomRow, renderMessagesScreen } from '../windows/windowTestSupport';
import {
  OWNERS,
  TEAM,
  platform,
  connectSocket,
  actAsOwner,
  serviceWindowFixture,
} from './serviceWindowTestSupport';
import userEvent from '@testing-library/user-event';

serviceWindowFixture();

describe("the team room's waiting handovers", { timeout: 40000 }, () => {
  it("lists the owner's handover in the team room, opens its room, and empties on cancel", async () => {
    const user = userEvent.setup();
    const asOwner = (operation: string) => actAsOwner(operation, 'must_leave');
    expect((await asOwner('TransferStart')).ok).toBe(true);
    await connectSocket();
    await renderMessagesScreen();
    const win = await clickRoomRow(TEAM);
    const dock = await within(win).findByTestId('transfer-dock');
    expect(dock.textContent).toBe('待接續服務1');
    const panel = within(win).getByRole('dialog', { name: '等待接續服務' });
    expect(within(panel).getByText('共 1 筆待處理記錄')).toBeInTheDocument();
    const card = within(panel).getByTestId('transfer-card');
    expect(card.textContent).toContain('我有事必須離席');
    await user.click(card);
    await waitFor(() => expect(chatWindowOf(OWNERS)).not.toBeNull());
    expect(within(win).queryByRole('dialog', { name: '等待接續服務' })).toBeNull();

    // the owner cancels: the notice reloads the list, which leaves no dock
    expect((await asOwner('TransferCancel')).ok).toBe(true);
    await waitFor(() => expect(within(win).queryByTestId('transfer-dock')).toBeNull(), {
      timeout: 10000,
    });
    expect((await requestsOf(platform, 'TransferList')).length).toBeGreaterThan(1);
  });

  it('keeps the waiting list when a reload on focus fails, and shows why', async () => {
    expect((await actAsOwner('TransferStart', 'not_familiar')).ok).toBe(true);
    await renderMessagesScreen();
    const win = await clickRoomRow(TEAM);
    const panel = await within(win).findByRole(
      'dialog',
      { name: '等待接續服務' },
      { timeout: 10000 },
    );
    expect(within(panel).getAllByTestId('transfer-card')).toHaveLength(1);
    const listed = (await requestsOf(platform, 'TransferList')).length;
    await control(platform, 'failures', 'POST', {
      kind: 'refusal',
      operationName: 'TransferList',
      times: 1,
      msg: '接續列表暫時無法取得',
    });
    act(() => void window.dispatchEvent(new Event('focus')));
    await within(panel).findByText('接續列表暫時無法取得');
    expect((await requestsOf(platform, 'TransferList')).length).toBe(listed + 1);
    expect(within(panel).getByTestId('transfer-card').textContent).toContain(
      '此專業我不熟悉，請同事接手',
    );
    expect(within(win).getByTestId('transfer-dock').textContent).toBe('待接續服務1');
  });
});
