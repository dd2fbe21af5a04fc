// The quota tab against the in-process dev platform: buying with points, the payment page's
// completion message and the unpaid order of a numeric item.
import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it } from 'vitest';
import { restartPage, withDevPlatform } from '@/auth/testSupport';
import { requestsOf, type DevPlatform } from '@/test/devPlatformShell';
import { renderWithProviders } from '@/test/render';
import { TenantManagementPanel } from '../index';
import { usePanelTabStore } from '../panelTabStore';
import { resetServiceSettingsForTests } from '../serviceSettings';
import { settleOnPaymentPage, signInOwner } from '../paymentTestSupport';
import { paymentOrigin } from './paymentMessage';
import { resetQuotaStoreForTests } from './quotaStore';

const devPlatform = withDevPlatform();
let platform: DevPlatform;

async function openQuotaTab(): Promise<void> {
  platform = devPlatform();
  await signInOwner(platform);
  renderWithProviders(<TenantManagementPanel host="home" initialTab="quota" />);
  await screen.findByRole('region', { name: '訊息保存天數' }, { timeout: 15000 });
}

const card = (name: string) => screen.getByRole('region', { name });

const post = (origin: string, data: unknown) =>
  act(async () => {
    window.dispatchEvent(new MessageEvent('message', { origin, data }));
  });

beforeEach(() => {
  restartPage();
  resetServiceSettingsForTests();
  resetQuotaStoreForTests();
  usePanelTabStore.setState({ tabs: {} });
});

describe('quota tab', () => {
  it('shows points, audit and items; an order the points cover needs no payment page', async () => {
    await openQuotaTab();
    expect(screen.getByTestId('quota-balance')).toHaveTextContent('10,000');
    expect(screen.getByText('共 25 條記錄')).toBeInTheDocument();
    expect(within(card('附件保存天數')).getByTestId('retention-status')).toHaveTextContent(
      '已生效方案',
    );
    expect(within(card('客戶數量')).getByText('500 人')).toBeInTheDocument();
    // the failing packages keep their error and a retry; the item cannot be bought
    const entry = card('進線原因數');
    expect(within(entry).getByRole('alert')).toHaveTextContent('擴充包服務暫不可用');
    expect(within(entry).getByRole('button', { name: '購買擴充包' })).toBeDisabled();

    expect(within(card('訊息保存天數')).getByTestId('retention-status')).toHaveTextContent(
      '未購買',
    );
    await userEvent.click(within(card('訊息保存天數')).getByRole('button', { name: '購買延長包' }));
    const dialog = screen.getByRole('dialog', { name: '訊息保存天數' });
    const start = within(dialog).getByRole('button', { name: '繼續支付' });
    expect(start).toBeDisabled();
    await userEvent.click(within(dialog).getByRole('radio', { name: /訊息延長 90 天/ }));
    expect(start).toBeDisabled();
    await userEvent.click(
      within(dialog).getByLabelText('我已清楚上述套餐規則、生效方式與退款說明'),
    );
    await userEvent.click(start);
    const confirm = screen.getByRole('dialog', { name: 'Velnok 點加金支付' });
    await userEvent.click(within(confirm).getByRole('button', { name: '全部使用' }));
    expect(within(confirm).getByRole('textbox')).toHaveValue('400');
    expect(within(confirm).getByTestId('quota-payable')).toHaveTextContent('NTD 0');
    await userEvent.click(within(confirm).getByRole('button', { name: '前往付款' }));

    await waitFor(
      () =>
        expect(within(card('訊息保存天數')).getByTestId('retention-status')).toHaveTextContent(
          '已生效方案',
        ),
      { timeout: 5000 },
    );
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(screen.getByTestId('quota-balance')).toHaveTextContent('9,600');
    const [created] = await requestsOf(platform, 'CreateQuotaOrder');
    expect(created!.variables).toEqual({
      request: {
        velnokTenantId: 'velnok-tenant-demo',
        bizId: 'Retention_tenant-demo_MESSAGE_RETENTION_DAYS',
        pricingConfigId: 'rule-msg-90',
        pricingCode: 'MESSAGE_RETENTION_DAYS',
        pricingItemId: 'item-message-retention',
        durationDays: 90,
        priceCny: 100,
        originalPriceCny: 100,
        adjustmentAmountCny: null,
        adjustmentType: null,
        adjustmentRemark: null,
        creditSourceOrderId: null,
        creditSourceAddonId: null,
        creditSnapshotJson: null,
        identityType: null,
        name: null,
        refundLumoPoints: null,
        useTrial: false,
        deductDirvoPoints: 400,
        payableCash: 0,
      },
    });
    expect(await requestsOf(platform, 'PayQuotaOrder')).toHaveLength(0);
  }, 45000);

  it('the payment page closes the frame by its message from the payment origin only; the add-on shows', async () => {
    await openQuotaTab();
    await userEvent.click(within(card('訊息保存天數')).getByRole('button', { name: '購買延長包' }));
    const dialog = screen.getByRole('dialog', { name: '訊息保存天數' });
    await userEvent.click(within(dialog).getByRole('radio', { name: /訊息延長 180 天/ }));
    await userEvent.click(
      within(dialog).getByLabelText('我已清楚上述套餐規則、生效方式與退款說明'),
    );
    await userEvent.click(within(dialog).getByRole('button', { name: '繼續支付' }));
    const confirm = screen.getByRole('dialog', { name: 'Velnok 點加金支付' });
    const points = within(confirm).getByRole('textbox');
    await userEvent.type(points, '401');
    expect(within(confirm).getByRole('alert')).toHaveTextContent('Dirvo 點數需為 4 的倍數');
    await userEvent.clear(points);
    await userEvent.type(points, '100');
    expect(within(confirm).getByTestId('quota-payable')).toHaveTextContent('NTD 225');
    await userEvent.click(within(confirm).getByRole('button', { name: '前往付款' }));

    const payment = await screen.findByRole('dialog', { name: '支付配額訂單' });
    const [paid] = await requestsOf(platform, 'PayQuotaOrder');
    const { orderId, resultURL, cancelURL } = (
      paid!.variables as { request: Record<string, string> }
    ).request;
    expect(resultURL).toBe(
      `${window.location.origin}/quota-payment/result?tenantId=tenant-demo&orderId=${orderId}`,
    );
    expect(cancelURL).toBe(
      `${window.location.origin}/quota-payment/cancel?tenantId=tenant-demo&orderId=${orderId}`,
    );
    const frame = within(payment).getByTitle('支付配額訂單');
    expect(frame.getAttribute('src')).toMatch(new RegExp(`/pay/${orderId}$`));

    const message = await settleOnPaymentPage(platform, frame.getAttribute('src')!, 'pay');
    await post('http://evil.example', message);
    expect(screen.getByRole('dialog', { name: '支付配額訂單' })).toBeInTheDocument();
    await post(paymentOrigin(), message);
    await waitFor(() => expect(screen.queryByRole('dialog', { name: '支付配額訂單' })).toBeNull(), {
      timeout: 5000,
    });
    await waitFor(
      () =>
        expect(within(card('訊息保存天數')).getByTestId('retention-status')).toHaveTextContent(
          '已生效方案',
        ),
      { timeout: 5000 },
    );
    expect(screen.getByTestId('quota-balance')).toHaveTextContent('9,900');
  }, 45000);

  it('a pending numeric order blocks buying until it is deleted', async () => {
    await openQuotaTab();
    const customers = () => card('客戶數量');
    await userEvent.click(within(customers()).getByRole('button', { name: '購買擴充包' }));
    const dialog = screen.getByRole('dialog', { name: '客戶數量' });
    expect(within(dialog).getByRole('radio', { name: /客戶擴充 100 人/ })).toBeChecked();
    await userEvent.click(within(dialog).getByRole('button', { name: '確認購買' }));
    const payment = await screen.findByRole('dialog', { name: '支付配額訂單' });
    await userEvent.click(within(payment).getByRole('button', { name: '關閉' }));

    await waitFor(
      () => expect(within(customers()).getByRole('button', { name: '購買擴充包' })).toBeDisabled(),
      { timeout: 5000 },
    );
    await userEvent.click(within(customers()).getByRole('button', { name: '待支付 1 筆' }));
    const unpaid = screen.getByRole('dialog', { name: '客戶數量' });
    expect(within(unpaid).getByRole('tab', { name: '待支付' })).toHaveAttribute(
      'aria-selected',
      'true',
    );
    await userEvent.click(within(unpaid).getByRole('button', { name: '刪除訂單' }));
    await waitFor(
      () =>
        expect(within(unpaid).getByRole('tab', { name: '購買 / 續費' })).toHaveAttribute(
          'aria-selected',
          'true',
        ),
      { timeout: 5000 },
    );
    expect(within(unpaid).getByRole('button', { name: '確認購買' })).toBeEnabled();
    const [cancelled] = await requestsOf(platform, 'CancelTenantRetentionAddonOrder');
    expect(cancelled!.variables).toMatchObject({
      request: { orderId: expect.stringMatching(/^ord-quota-/) },
    });
    fireEvent.click(within(unpaid).getByRole('button', { name: '關閉' }));
    expect(within(customers()).getByRole('button', { name: '購買擴充包' })).toBeEnabled();
  }, 45000);

  it('authorises points deduction and revokes it again', async () => {
    await openQuotaTab();
    const authorization = card('點數自動扣抵');
    expect(authorization).toHaveTextContent('已撤銷');
    expect(within(authorization).getAllByText('--')).toHaveLength(2);
    await userEvent.click(within(authorization).getByRole('button', { name: '授權扣點' }));
    await waitFor(() => expect(authorization).toHaveTextContent('已授權'));
    const [sent] = await requestsOf(platform, 'AuthorizePoint');
    expect(sent!.variables).toEqual({
      request: { tenantId: 'tenant-demo', openId: 'velnok-open-demo-owner' },
    });
    await userEvent.click(within(authorization).getByRole('button', { name: '撤銷授權' }));
    await waitFor(() => expect(authorization).toHaveTextContent('已撤銷'));
  }, 45000);
});
