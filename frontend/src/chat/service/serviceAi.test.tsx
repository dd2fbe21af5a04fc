// The service AI in a chat window, against the in-process dev platform: the session's suggestions,
// the header's suggestion icon, and the consult the composer talks to while it is open.
import { act, waitFor, within } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { control, requestsOf } from '@/test/devPlatformShell';
import { openWindow } from '../windows/windowActions';
import { chatWindowOf, clickRoomRow, renderMessagesScreen } from '../windows/windowTestSupport';
import {
  MINE,
  OWNERS,
  platform,
  connectSocket,
  serviceWindowFixture,
} from './serviceWindowTestSupport';
import userEvent from '@testing-library/user-event';

serviceWindowFixture();

describe('the service AI in the chat window', { timeout: 40000 }, () => {
  it("shows the session's AI suggestions as text, quotes one and sends another", async () => {
    const user = userEvent.setup();
    await control(platform, 'service/room', 'POST', { roomId: MINE, useAssistAI: true });
    await control(platform, 'service/suggestion', 'POST', {
      roomId: MINE,
      text: '<b>先前的建議</b>',
    });
    await connectSocket();
    await renderMessagesScreen();
    const win = await clickRoomRow(MINE);
    const suggestions = () => within(win).getAllByTestId('ai-suggestion');

    // a suggestion of another session stays out; one of this session opens the panel expanded
    await control(platform, 'service/suggestion', 'POST', { roomId: OWNERS, text: '別人的' });
    await control(platform, 'service/suggestion', 'POST', {
      roomId: MINE,
      text: '請問還需要什麼協助？',
      withoutId: true,
    });
    const panel = await within(win).findByRole(
      'region',
      { name: 'AI 建議 (2)' },
      { timeout: 10000 },
    );
    expect(suggestions().map((entry) => entry.querySelector('p')!.textContent)).toEqual([
      '<b>先前的建議</b>',
      '請問還需要什麼協助？',
    ]);
    expect(panel.querySelector('b')).toBeNull();

    await user.click(within(suggestions()[0]!).getByRole('button', { name: '引用並編輯' }));
    expect(within(win).queryByRole('region', { name: /AI 建議/ })).toBeNull();
    expect(within(win).getByRole('textbox')).toHaveValue('<b>先前的建議</b>');

    await user.click(within(win).getByTestId('window-more'));
    await user.click(within(win).getByRole('menuitem', { name: '开启AI建议' }));
    await user.click(within(suggestions()[1]!).getByRole('button', { name: '發送 AI 建議' }));
    await waitFor(async () => {
      const sent = (await requestsOf(platform, 'SendMessage')).map((entry) =>
        JSON.stringify((entry as { variables?: unknown }).variables),
      );
      expect(sent.some((text) => text.includes('請問還需要什麼協助？'))).toBe(true);
    });
    expect(within(win).queryByRole('region', { name: /AI 建議/ })).toBeNull();
  });

  it('shows the AI suggestion icon in the header only while the room may use them; it opens and closes the panel', async () => {
    const user = userEvent.setup();
    await control(platform, 'service/room', 'POST', { roomId: MINE, useAssistAI: true });
    await connectSocket();
    await renderMessagesScreen();
    await act(() => openWindow(OWNERS));
    await waitFor(() => expect(chatWindowOf(OWNERS)).not.toBeNull());
    const other = chatWindowOf(OWNERS)!;
    expect(within(other).queryByTestId('ai-suggestion-toggle')).toBeNull();
    await user.click(within(other).getByTestId('window-more'));
    expect(within(other).queryByRole('menuitem', { name: '开启AI建议' })).toBeNull();

    const win = await clickRoomRow(MINE);
    const icon = await within(win).findByRole('button', { name: '开启AI建议' });
    expect(icon).toHaveAttribute('aria-pressed', 'false');
    await user.click(icon);
    expect(await within(win).findByRole('region', { name: /^AI 建議/ })).toBeInTheDocument();
    const shown = within(win).getByTestId('ai-suggestion-toggle');
    expect(shown).toHaveAttribute('aria-label', '关闭AI建议');
    expect(shown).toHaveAttribute('aria-pressed', 'true');
    await user.click(shown);
    expect(within(win).queryByRole('region', { name: /^AI 建議/ })).toBeNull();
  });

  it('routes the composer to the AI consult while it is open, and drops a refused question', async () => {
    const user = userEvent.setup();
    await control(platform, 'service/room', 'POST', { roomId: MINE, useConsultAI: true });
    await connectSocket();
    await renderMessagesScreen();
    const win = await clickRoomRow(MINE);
    const bar = await within(win).findByTestId('service-bar');
    await user.click(within(bar).getByRole('button', { name: 'AI 主動諮詢' }));
    const panel = await within(win).findByRole('region', { name: 'AI咨询' });
    const composer = within(win).getByRole('textbox');
    expect(composer).toHaveAttribute('placeholder', '對 AI 說些什麼...');
    const customerSends = async () => (await requestsOf(platform, 'SendMessage')).length;
    const before = await customerSends();

    await user.type(composer, '退貨流程？{Enter}');
    expect(composer).toHaveValue('');
    await within(panel).findByText(
      '關於「退貨流程？」：建議先確認客戶的訂單編號。',
      {},
      { timeout: 10000 },
    );
    expect(
      within(panel)
        .getAllByTestId('consult-message')
        .map((row) => row.querySelector('p')!.textContent),
    ).toEqual(['退貨流程？', '關於「退貨流程？」：建議先確認客戶的訂單編號。']);

    // a refused question leaves the conversation as it was
    await user.type(composer, '[[fail]{Enter}');
    const consultSends = async () =>
      (await requestsOf(platform, 'ConsultRobotSend')).map(
        (entry) =>
          (entry as { variables?: { request?: { content?: unknown } } }).variables?.request
            ?.content,
      );
    await waitFor(async () =>
      expect(await consultSends()).toEqual([{ text: '退貨流程？' }, { text: '[fail]' }]),
    );
    await waitFor(() => expect(within(panel).queryByText('[fail]')).toBeNull());
    expect(within(panel).getAllByTestId('consult-message')).toHaveLength(2);
    expect(await customerSends()).toBe(before);

    // the reply goes to the customer, and the composer is the room's again
    await user.click(within(panel).getByRole('button', { name: '发送到聊天室' }));
    expect(within(win).queryByRole('region', { name: 'AI咨询' })).toBeNull();
    expect(composer).toHaveAttribute('placeholder', 'Aa');
    await waitFor(async () => expect(await customerSends()).toBe(before + 1));
  });
});
