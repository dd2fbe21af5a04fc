// The robot tab against the in-process dev platform: opening the AI service on view, buying and
// attaching a robot through the payment page, and a rejected knowledge task.
import { act, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { Toaster } from 'sonner';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { restartPage, withDevPlatform } from '@/auth/testSupport';
import { control, requestsOf, type DevPlatform } from '@/test/devPlatformShell';
import { renderWithProviders } from '@/test/render';
import { TenantManagementPanel } from '../index';
import { usePanelTabStore } from '../panelTabStore';
import { resetServiceSettingsForTests } from '../serviceSettings';
import { settleOnPaymentPage, signInOwner } from '../paymentTestSupport';
import { paymentOrigin } from '../quota/paymentMessage';
import { POLL_INTERVAL_MS } from './knowledgeTasks';
import type { AiServiceStatus } from './robotRecords';
import { resetRobotStoreForTests, useRobotStore } from './robotStore';

const devPlatform = withDevPlatform();
const SN = 'sn-demo-boss';
let platform: DevPlatform;

async function signIn(aiServiceStatus?: string): Promise<void> {
  platform = devPlatform();
  await signInOwner(platform, async () => {
    if (aiServiceStatus)
      await control(platform, 'robots', 'POST', { serviceNumberId: SN, aiServiceStatus });
  });
}

/**
 * What the tab's opening of the service on view decides: null when it opens nothing, else the
 * status the platform answered (the opening request then already sent and answered).
 */
function openOnViewDecision(): { decided: Promise<AiServiceStatus | null>; restore(): void } {
  const openOnView = useRobotStore.getState().openOnView;
  let decide: (answer: Promise<AiServiceStatus | null>) => void = () => undefined;
  const decided = new Promise<AiServiceStatus | null>((resolve) => (decide = resolve));
  useRobotStore.setState({
    openOnView: (serviceNumberId) => {
      const answer = openOnView(serviceNumberId);
      decide(answer);
      return answer;
    },
  });
  return { decided, restore: () => useRobotStore.setState({ openOnView }) };
}

const renderTab = () =>
  renderWithProviders(
    <>
      <TenantManagementPanel host="home" initialTab="robot" />
      <Toaster />
    </>,
  );

beforeEach(() => {
  restartPage();
  resetServiceSettingsForTests();
  resetRobotStoreForTests();
  usePanelTabStore.setState({ tabs: {} });
});

describe('robot tab', () => {
  it('opens an unopened AI service once, not again on the next visit', async () => {
    await signIn();
    const view = renderTab();
    await waitFor(() => expect(screen.getByTestId('ai-status')).toHaveTextContent('服務中'), {
      timeout: 15000,
    });
    expect(await screen.findByText('AI 服務已開通')).toBeInTheDocument();
    expect(await requestsOf(platform, 'SetServiceNumberAiServiceStatus')).toHaveLength(1);
    // an admin stops it meanwhile; visiting the tab again leaves it stopped
    await control(platform, 'robots', 'POST', { serviceNumberId: SN, aiServiceStatus: 'Inactive' });
    view.unmount();
    renderTab();
    await waitFor(() => expect(screen.getByTestId('ai-status')).toHaveTextContent('已停用'), {
      timeout: 5000,
    });
    expect(await requestsOf(platform, 'SetServiceNumberAiServiceStatus')).toHaveLength(1);
  }, 45000);

  it('leaves an Inactive service alone until "恢復 AI 服務"', async () => {
    await signIn('Inactive');
    const onView = openOnViewDecision();
    try {
      renderTab();
      await waitFor(() => expect(screen.getByTestId('ai-status')).toHaveTextContent('已停用'), {
        timeout: 15000,
      });
      expect(screen.getByText('請先開通 AI 服務，再設定服務參數')).toBeInTheDocument();
      expect(await act(() => onView.decided)).toBeNull();
    } finally {
      onView.restore();
    }
    expect(await requestsOf(platform, 'SetServiceNumberAiServiceStatus')).toHaveLength(0);
    await userEvent.click(screen.getByRole('button', { name: '恢復 AI 服務' }));
    await waitFor(() => expect(screen.getByTestId('ai-status')).toHaveTextContent('服務中'), {
      timeout: 5000,
    });
    const [sent] = await requestsOf(platform, 'SetServiceNumberAiServiceStatus');
    expect(sent!.variables).toEqual({ request: { serviceNumberId: SN, enabled: true } });
  }, 45000);

  it('buys a robot through the payment page, then attaches it', async () => {
    await signIn();
    renderTab();
    await waitFor(() => expect(screen.getByTestId('ai-status')).toHaveTextContent('服務中'), {
      timeout: 15000,
    });
    await userEvent.click(screen.getByRole('button', { name: '選擇機器人' }));
    const list = screen.getByRole('region', { name: '我的機器人' });
    const card = (name: string) => within(list).getByRole('listitem', { name });
    await waitFor(() => expect(card('小幫手')).toHaveTextContent('空閒・可掛接'), {
      timeout: 5000,
    });
    expect(card('待付款分身')).toHaveTextContent('待支付');
    expect(within(card('待付款分身')).getByTestId('robot-countdown')).toHaveTextContent(
      /付款剩餘 \d+:\d\d/,
    );
    expect(card('逾時分身')).toHaveTextContent('已過期 / 已停用');
    expect(card('客服分身')).toHaveTextContent('已被其他服務號使用');
    expect(card('未完成分身')).toHaveTextContent('資料不完整');

    await userEvent.click(within(list).getByRole('button', { name: '購買新的機器人' }));
    const purchase = await screen.findByRole('region', { name: '購買新的機器人' });
    await userEvent.click(within(purchase).getByRole('radio', { name: /分身月方案/ }));
    await userEvent.click(within(purchase).getByRole('button', { name: '下一步' }));
    await userEvent.click(within(purchase).getByRole('button', { name: '建立訂單' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('請先輸入機器人名稱再建立訂單');
    await userEvent.type(within(purchase).getByRole('textbox', { name: '機器人名稱' }), '新分身');
    await userEvent.type(within(purchase).getByRole('textbox', { name: '抵扣點數' }), '12');
    expect(within(purchase).getByTestId('robot-payable')).toHaveTextContent('CNY 7');
    await userEvent.click(within(purchase).getByRole('button', { name: '建立訂單' }));

    const payment = await screen.findByRole('dialog', { name: '支付機器人訂單' });
    const [created] = await requestsOf(platform, 'CreateRobotOrder');
    expect(created!.variables).toEqual({
      request: {
        velnokTenantId: 'velnok-tenant-demo',
        pricingConfigId: 'cfg-robot',
        pricingCode: 'AI_LIMIT',
        pricingItemId: 'pi-robot-month',
        useTrial: false,
        identityType: 'VirtualPersona',
        name: '新分身',
        deductDirvoPoints: 12,
        payableCash: 7,
      },
    });
    const message = await settleOnPaymentPage(
      platform,
      within(payment).getByTitle('支付機器人訂單').getAttribute('src')!,
      'pay',
    );
    await act(async () => {
      window.dispatchEvent(new MessageEvent('message', { origin: paymentOrigin(), data: message }));
    });
    expect(await screen.findByText('支付成功')).toBeInTheDocument();
    expect(screen.queryByRole('dialog', { name: '支付機器人訂單' })).toBeNull();

    const bought = await screen.findByRole('listitem', { name: '新分身' });
    await waitFor(() => expect(bought).toHaveTextContent('空閒・可掛接'));
    await userEvent.click(within(bought).getByRole('button', { name: '掛接' }));
    await userEvent.click(within(bought).getByRole('button', { name: '確定' }));
    await screen.findByText(/機器人ID: robot-bought-/);
    await waitFor(() =>
      expect(screen.getByTestId('attached-robot-type')).toHaveTextContent('類型: 虛擬分身'),
    );
    const [saved] = await requestsOf(platform, 'SaveServiceNumberRobot');
    const request = (saved!.variables as { request: Record<string, unknown> }).request;
    expect(request).toMatchObject({ useRobot: true, serviceNumberId: SN });
    expect(request.robotId).toMatch(/^robot-bought-/);
  }, 60000);

  it('a rejected knowledge task stops polling and shows "處理失敗"', async () => {
    await signIn();
    renderTab();
    await waitFor(() => expect(screen.getByTestId('ai-status')).toHaveTextContent('服務中'), {
      timeout: 15000,
    });
    // an earlier test may have left a robot attached
    await userEvent.click(screen.getByRole('button', { name: /^(選擇機器人|更換)$/ }));
    const free = await screen.findByRole('listitem', { name: '小幫手' });
    await waitFor(() => expect(free).toHaveTextContent('空閒・可掛接'));
    await userEvent.click(within(free).getByRole('button', { name: '掛接' }));
    await userEvent.click(within(free).getByRole('button', { name: '確定' }));
    await screen.findByText('機器人ID: robot-free');
    await userEvent.click(screen.getByRole('button', { name: '配置' }));
    const knowledge = await screen.findByRole('region', { name: '機器人配置' });
    await userEvent.type(
      within(knowledge).getByRole('textbox', { name: '文本內容' }),
      'please reject this',
    );
    // the polls' pauses on a fake clock that runs on its own: past the failure, any pause still
    // due is run out at once
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'], shouldAdvanceTime: true });
    try {
      await userEvent.click(within(knowledge).getByRole('button', { name: '新增文本' }));
      await waitFor(
        () =>
          expect(within(knowledge).getByTestId('knowledge-provisional')).toHaveTextContent(
            '處理失敗',
          ),
        { timeout: 8000 },
      );
      expect(await requestsOf(platform, 'RobotServiceAttachmentProgress')).toHaveLength(2);
      await act(() => vi.advanceTimersByTimeAsync(2 * POLL_INTERVAL_MS));
      expect(await requestsOf(platform, 'RobotServiceAttachmentProgress')).toHaveLength(2);
    } finally {
      vi.useRealTimers();
    }
  }, 60000);
});
