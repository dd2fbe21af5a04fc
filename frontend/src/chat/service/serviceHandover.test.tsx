// Handing a service over from the chat windows, against the in-process dev platform: from a
// distributed room's bar (claimed on opening) with a cancel, by a handover card's action in the team
// room's window, and a card pushed only after its answer.
import { act, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { control, requestsOf } from '@/test/devPlatformShell';
import { SECRETARY_DB } from '../testSupport';
import { clickRoomRow, renderMessagesScreen } from '../windows/windowTestSupport';
import { setRoomCallConnected } from './callState';
import { runServiceCardAction } from './cardActions';
import {
  DISTRIBUTING,
  OWNERS,
  TEAM,
  platform,
  shell,
  serverRoom,
  storedRoom,
  connectSocket,
  actAsOwner,
  serviceWindowFixture,
} from './serviceWindowTestSupport';
import userEvent from '@testing-library/user-event';

serviceWindowFixture();

/** Opens the team room's window and accepts the handover its card offers. */
async function acceptFromTeamRoomCard(user: ReturnType<typeof userEvent.setup>): Promise<void> {
  await renderMessagesScreen();
  const win = await clickRoomRow(TEAM);
  const card = await within(win).findByTestId('handover-card');
  await user.click(within(card).getByRole('button', { name: '接續' }));
}

describe('handing a service over in the chat window', { timeout: 40000 }, () => {
  it('claims a distributed room on opening, then hands it over and cancels from its bar', async () => {
    const user = userEvent.setup();
    await renderMessagesScreen();
    const win = await clickRoomRow(DISTRIBUTING);
    const bar = await within(win).findByTestId('service-bar');
    expect(within(bar).getByRole('button', { name: '助理身份' })).toBeInTheDocument();
    expect(within(bar).getByLabelText('服務時長').textContent).toMatch(/^\d\d:\d\d:\d\d$/);
    expect(await serverRoom(DISTRIBUTING)).toMatchObject({
      sessionStatus: 'AgentActive',
      agentId: 'emp-demo-agent',
    });
    expect(await requestsOf(platform, 'AgentStart')).toHaveLength(1);

    // a connected call from this room holds the handover back
    act(() => setRoomCallConnected(DISTRIBUTING, true));
    expect(within(bar).getByRole('button', { name: '換手' })).toBeDisabled();
    act(() => setRoomCallConnected(DISTRIBUTING, false));

    await user.click(within(bar).getByRole('button', { name: '換手' }));
    await user.click(screen.getByRole('radio', { name: '客戶抱怨，需要支援' }));
    await user.click(screen.getByRole('button', { name: '送出' }));
    await waitFor(async () =>
      expect(await serverRoom(DISTRIBUTING)).toMatchObject({
        isTransfer: true,
        sponsorId: 'emp-demo-agent',
      }),
    );
    const cancel = await within(bar).findByRole('button', { name: '取消' });
    await user.click(cancel);
    await waitFor(() => expect(within(bar).getByRole('button', { name: '換手' })).toBeEnabled());
    expect(await serverRoom(DISTRIBUTING)).toMatchObject({ isTransfer: false, sponsorId: null });
    await waitFor(() =>
      expect(storedRoom(DISTRIBUTING)).toMatchObject({
        session_status: 'AgentActive',
        agent_id: 'emp-demo-agent',
        sponsor_id: null,
        is_transfer: 0,
      }),
    );
  });

  it("accepts a pending handover from its card in the team room's window", async () => {
    const user = userEvent.setup();
    // the owner's handover as the room holds it, with a card that has no actions of its own
    await control(platform, 'chat/room', 'PATCH', {
      roomId: OWNERS,
      fields: { isTransfer: true, sponsorId: 'emp-demo-owner', transferReason: 'too_busy' },
    });
    await control(platform, 'chat/messages', 'POST', {
      roomId: TEAM,
      message: {
        id: 'team-handover-card',
        type: 'Template',
        sourceType: 'System',
        senderId: 'system',
        content: {
          type: 'Process',
          text: JSON.stringify({
            event: 'TransferStart',
            status: 'Start',
            roomId: OWNERS,
            sponsorId: 'emp-demo-owner',
            reason: 'too_busy',
          }),
        },
      },
    });
    await acceptFromTeamRoomCard(user);
    await waitFor(async () =>
      expect(await serverRoom(OWNERS)).toMatchObject({
        sessionStatus: 'AgentActive',
        agentId: 'emp-demo-agent',
        isTransfer: false,
      }),
    );
    expect(await requestsOf(platform, 'TransferCancel')).toHaveLength(0);
  });

  it("accepts the owner's handover through the server's card action", async () => {
    const user = userEvent.setup();
    expect((await actAsOwner('TransferStart', 'too_busy')).ok).toBe(true);
    await acceptFromTeamRoomCard(user);
    await waitFor(async () =>
      expect(await serverRoom(OWNERS)).toMatchObject({
        agentId: 'emp-demo-agent',
        isTransfer: false,
      }),
    );
    expect(await requestsOf(platform, 'ExecuteProcessAction')).toHaveLength(1);
    // the team room's waiting handovers are read again after the action
    const after = (await requestsOf(platform, 'ExecuteProcessAction'))[0]!.at;
    const later = async (operation: string) =>
      (await requestsOf(platform, operation)).filter((entry) => entry.at >= after);
    await waitFor(async () => expect(await later('TransferList')).not.toEqual([]));
  });
});

describe('a handover card the platform holds back', { timeout: 40000 }, () => {
  afterEach(async () => {
    await control(platform, 'service/hold-cards', 'POST', { hold: false });
  });

  it('applies an accepted handover to its card when the card arrives after the answer', async () => {
    await connectSocket();
    await control(platform, 'service/hold-cards', 'POST', { hold: true });
    expect((await actAsOwner('TransferStart', 'too_busy')).ok).toBe(true);
    const { held } = await control<{
      held: Array<{
        id: string;
        roomId: string;
        sendTime: number;
        content: { type: string; text: string };
      }>;
    }>(platform, 'service/hold-cards', 'POST', { hold: true });
    const [card] = held;
    const postbackData = (
      JSON.parse(card!.content.text) as { actions: Array<{ postbackData: string }> }
    ).actions[0]!.postbackData;
    const handled = await runServiceCardAction(
      {
        id: card!.id,
        roomId: card!.roomId,
        sender: 'system',
        type: 'template',
        text: '',
        createdAt: card!.sendTime,
        status: 'sent',
        structuredContent: card!.content,
      },
      { code: 'EXECUTE_PROCESS_ACTION', data: { postbackData } },
    );
    expect(handled).toBe(true);
    expect(await serverRoom(OWNERS)).toMatchObject({
      agentId: 'emp-demo-agent',
      isTransfer: false,
    });
    const storedCard = () =>
      shell.database!.raw(
        'SELECT status FROM messages WHERE id = ?',
        [card!.id],
        SECRETARY_DB,
      )[0] as { status: string } | undefined;
    expect(storedCard()).toBeUndefined();

    await control(platform, 'service/hold-cards', 'POST', { hold: false });
    await waitFor(() => expect(storedCard()).toEqual({ status: 'Complete' }));
    await renderMessagesScreen();
    const win = await clickRoomRow(TEAM);
    const shown = await within(win).findByTestId('handover-card');
    expect(within(shown).getByText('已接手')).toBeInTheDocument();
    expect(within(shown).queryByRole('button', { name: '接續' })).toBeNull();
  });
});
