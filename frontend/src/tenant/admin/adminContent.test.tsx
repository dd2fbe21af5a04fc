// The web chat, entry reason, broadcast and label tabs against the in-process dev platform.
import { screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { Toaster } from 'sonner';
import { beforeEach, describe, expect, it } from 'vitest';
import { restartPage, withDevPlatform } from '@/auth/testSupport';
import { control, requestsOf, type DevPlatform } from '@/test/devPlatformShell';
import { renderWithProviders } from '@/test/render';
import { signInToPlatform } from './adminTestSupport';
import { BroadcastTab } from './broadcasts/BroadcastTab';
import { resetButtonReasonsForTests } from './broadcasts/ButtonActionDialog';
import { resetBroadcastsForTests } from './broadcasts/broadcastStore';
import { EntryReasonsTab } from './entryReasons/EntryReasonsTab';
import { dateText } from './entryReasons/entryReasonModel';
import { resetEntryReasonsForTests } from './entryReasons/entryReasonStore';
import { TagsTab } from './tags/TagsTab';
import { resetTagsForTests } from './tags/tagStore';
import { tenantAdminApi } from './tenantNamespace';
import { WebchatTab } from './webchat/WebchatTab';
import { resetWebchatCacheForTests } from './webchat/webchatStore';

const devPlatform = withDevPlatform();
const OWNER = '912345678';
const SECRETARY = '912000111';
const SN = 'sn-demo-boss';
let platform: DevPlatform;

async function signedIn(mobile: string): Promise<void> {
  platform = devPlatform();
  await signInToPlatform(platform, mobile, { crm: true });
}

const render = (ui: React.ReactElement) =>
  renderWithProviders(
    <>
      {ui}
      <Toaster />
    </>,
  );
const openTab = () => undefined;
// the page's answers can take a while on a loaded machine
const PATIENT = { timeout: 10000 };

beforeEach(() => {
  restartPage();
  resetWebchatCacheForTests();
  resetEntryReasonsForTests();
  resetBroadcastsForTests();
  resetTagsForTests();
  resetButtonReasonsForTests();
});

describe('web chat tab', () => {
  it('saves a badge colour with the untouched features as an empty text; the share link carries the mode', async () => {
    await signedIn(OWNER);
    render(<WebchatTab />);
    await userEvent.click(
      await screen.findByRole('tab', { name: '浮動按鈕樣式' }, { timeout: 15000 }),
    );
    const colour = screen.getByLabelText('按鈕顏色代碼');
    await userEvent.clear(colour);
    await userEvent.type(colour, '#ff5500');
    await userEvent.click(screen.getByRole('button', { name: '儲存' }));
    await screen.findByText('儲存成功', undefined, PATIENT);
    const [sent] = await requestsOf(platform, 'SaveServiceNumberWebchat');
    const request = (sent?.variables as { request: Record<string, string> }).request;
    expect(request.featureConfigJson).toBe('');
    const stored = await tenantAdminApi().getServiceNumberWebchat(SN);
    expect(JSON.parse(String(stored?.floatWindowJson)).badgeColor).toBe('#ff5500');
    expect(screen.getByTestId('webchat-snippet').textContent).toContain('badgeColor: "#ff5500"');

    await userEvent.click(screen.getByRole('radio', { name: '實名連接' }));
    const link = new URL(screen.getByTestId('webchat-share-link').textContent ?? '');
    expect(Object.fromEntries(link.searchParams)).toEqual({
      id: SN,
      action: 'service',
      customData: 'default',
      loginMode: 'mobile',
    });
  }, 45000);

  it('a secretary below Manager sees the server’s refusal and keeps the edit', async () => {
    await signedIn(SECRETARY);
    render(<WebchatTab />);
    await userEvent.click(
      await screen.findByRole('checkbox', { name: '顯示語音按鈕' }, { timeout: 15000 }),
    );
    await userEvent.click(screen.getByRole('button', { name: '儲存' }));
    await screen.findByText('只有擁有者或管理員可以修改服務號設定', undefined, PATIENT);
    // a permission refusal keeps the session: the form stays editable with the edit in it
    expect(screen.getByRole('checkbox', { name: '顯示語音按鈕' })).not.toBeChecked();
    expect(screen.getByRole('checkbox', { name: '顯示語音按鈕' })).toBeEnabled();
    expect(screen.getByRole('button', { name: '儲存' })).toBeEnabled();
  }, 45000);
});

describe('entry reasons tab', () => {
  it('shows the figures, reads seconds validity as past, and saves a new reason into the list', async () => {
    await signedIn(OWNER);
    render(<EntryReasonsTab />);
    await screen.findByText('顯示第 1-6 條，合計 8 條進線原因', undefined, { timeout: 15000 });
    // "promotion_consult" reads as the campaign type, and 1,700,000,000 as seconds in 2023
    const campaign = screen
      .getByRole('button', { name: '週年慶活動' })
      .closest('li') as HTMLElement;
    expect(within(campaign).getByText('活動諮詢')).toBeInTheDocument();
    await userEvent.selectOptions(screen.getByLabelText('狀態'), 'expired');
    const expired = screen.getByRole('button', { name: '信件簽名檔' }).closest('li') as HTMLElement;
    expect(within(expired).getByText(dateText(1_700_000_000_000))).toHaveClass('text-red-600');

    await userEvent.click(screen.getByRole('button', { name: '新建進線來源' }));
    const dialog = await screen.findByRole('dialog');
    await userEvent.click(within(dialog).getByRole('button', { name: '保存' }));
    expect(within(dialog).getByRole('alert')).toHaveTextContent('請輸入來源名稱');
    await userEvent.type(within(dialog).getByLabelText('來源名稱'), '展場攤位');
    await userEvent.selectOptions(within(dialog).getByLabelText('來源類型'), 'activity');
    await userEvent.click(within(dialog).getByRole('button', { name: '保存' }));
    await screen.findByText('已保存進線來源', undefined, PATIENT);
    const [sent] = await requestsOf(platform, 'SaveInboundReason');
    expect((sent?.variables as { request: unknown }).request).toEqual({
      sourceName: '展場攤位',
      sourceType: 'PROMOTION_CONSULT',
      status: true,
      serviceNumberId: SN,
      labelIds: [],
    });
    await userEvent.selectOptions(screen.getByLabelText('狀態'), 'all');
    expect(
      await screen.findByText('顯示第 1-6 條，合計 9 條進線原因', undefined, PATIENT),
    ).toBeInTheDocument();
  }, 45000);
});

describe('broadcast tab', () => {
  it('an image broadcast uploads the picked image as "Image" before it is created', async () => {
    await signedIn(OWNER);
    render(<BroadcastTab openTab={openTab} />);
    await userEvent.click(
      await screen.findByRole('button', { name: '新增群發' }, { timeout: 15000 }),
    );
    await userEvent.type(screen.getByLabelText('群發名稱'), '新品圖');
    await userEvent.selectOptions(screen.getByLabelText('消息類型'), 'image');
    const image = new File([new Uint8Array([137, 80, 78, 71])], 'banner.png', {
      type: 'image/png',
    });
    await userEvent.upload(screen.getByLabelText('選擇圖片'), image);
    await userEvent.click(screen.getByRole('checkbox', { name: /重要/ }));
    expect(screen.getByTestId('broadcast-estimate')).toHaveTextContent('預計發送給 4 位客戶');
    await userEvent.click(screen.getByRole('button', { name: '送出' }));
    const confirm = await screen.findByRole('dialog', { name: '確認立即發送' }, PATIENT);
    await userEvent.click(within(confirm).getByRole('button', { name: '立即發送' }));
    await screen.findByText('群發已建立', undefined, PATIENT);

    const log = (await requestsOf(platform)).filter((r) =>
      ['UploadBroadcastAttachment', 'CreateBroadcast'].includes(String(r.operationName)),
    );
    expect(log.map((r) => r.operationName)).toEqual([
      'UploadBroadcastAttachment',
      'CreateBroadcast',
    ]);
    expect((log[0]?.variables as { request: { messageType: string } }).request.messageType).toBe(
      'Image',
    );
    const created = (
      log[1]?.variables as {
        request: { content: Array<{ type: string; content: string }>; labelIds: string[] };
      }
    ).request;
    expect(created.labelIds).toEqual(['label-important']);
    expect(created.content.map((item) => item.type)).toEqual(['Image']);
    const content = JSON.parse(created.content[0]!.content);
    expect(content).toMatchObject({ type: 'image', name: 'banner.png', size: 4 });
    expect(content.url).toMatch(/\/uploaded\//);
    expect(content.thumbnailUrl).toBe(content.url.replace('/uploaded/', '/uploaded/thumb-'));
    expect(await screen.findByText('新品圖', undefined, PATIENT)).toBeInTheDocument();
  }, 45000);

  it('editing a template keeps its entry-reason button and the reason id', async () => {
    await signedIn(OWNER);
    render(<BroadcastTab openTab={openTab} />);
    const card = (await screen.findByText('週年慶預告', undefined, { timeout: 15000 })).closest(
      'li',
    ) as HTMLElement;
    // a running broadcast offers only its detail
    const running = screen.getByText('會員通知').closest('li') as HTMLElement;
    expect(within(running).queryByRole('button', { name: '編輯' })).toBeNull();
    expect(within(running).getByRole('button', { name: '查看詳情' })).toBeInTheDocument();

    await userEvent.click(within(card).getByRole('button', { name: '編輯' }));
    const name = await screen.findByLabelText('群發名稱', undefined, PATIENT);
    await userEvent.type(name, '（改）');
    await userEvent.click(screen.getByRole('button', { name: '保存' }));
    await screen.findByText('群發已更新', undefined, PATIENT);
    const [sent] = await requestsOf(platform, 'UpdateBroadcast');
    const request = (
      sent?.variables as {
        request: { id: string; name: string; content: Array<{ type: string; content: string }> };
      }
    ).request;
    expect(request).toMatchObject({ id: 'broadcast-scheduled', name: '週年慶預告（改）' });
    const template = JSON.parse(request.content.find((item) => item.type === 'Template')!.content);
    expect(template.actions).toEqual([
      { type: 'Url', label: '活動頁', url: 'https://example.com/sale' },
      {
        type: 'Postback',
        label: '我要諮詢',
        displayText: '我要諮詢',
        data: JSON.stringify({ event: 'InboundReason', sourceId: 'reason-3' }),
      },
    ]);
  }, 45000);
});

describe('broadcast delivery figures', () => {
  it('show what the server counted, and "--" for a broadcast it has not counted', async () => {
    await signedIn(OWNER);
    render(<BroadcastTab openTab={openTab} />);
    const done = (await screen.findByText('十一月電子報', undefined, { timeout: 15000 })).closest(
      'li',
    ) as HTMLElement;
    expect(within(done).getByText('發送 1,250 · 成功 1,234 · 失敗 16')).toBeInTheDocument();
    const failed = screen.getByText('失敗的群發').closest('li') as HTMLElement;
    expect(within(failed).getByText('發送 40 · 成功 0 · 失敗 40')).toBeInTheDocument();
    const running = screen.getByText('會員通知').closest('li') as HTMLElement;
    expect(within(running).getByText(/成功 -- · 失敗 --/)).toBeInTheDocument();

    await userEvent.click(within(done).getByRole('button', { name: '查看詳情' }));
    const detail = await screen.findByRole('region', { name: '十一月電子報' }, PATIENT);
    expect(
      within(detail).getByText('發送 1,250 · 成功 1,234 · 失敗 16 · 成功率 98.7%'),
    ).toBeInTheDocument();
  }, 45000);
});

describe('label tab', () => {
  it('a duplicate name sends nothing; a new label is created and becomes active', async () => {
    await signedIn(OWNER);
    render(<TagsTab openTab={openTab} />);
    await screen.findByRole('button', { name: '重要', pressed: true }, { timeout: 15000 });
    await control(platform, 'requests', 'DELETE');
    await userEvent.click(screen.getByRole('button', { name: '新增標籤' }));
    const dialog = await screen.findByRole('dialog');
    await userEvent.type(within(dialog).getByLabelText('標籤名稱'), ' 重要 ');
    await userEvent.click(within(dialog).getByRole('button', { name: '儲存' }));
    expect(within(dialog).getByRole('alert')).toHaveTextContent(
      '已存在同名標籤，請調整名稱後再試。',
    );
    expect(await requestsOf(platform, 'CreateLabel')).toEqual([]);

    await userEvent.clear(within(dialog).getByLabelText('標籤名稱'));
    await userEvent.type(within(dialog).getByLabelText('標籤名稱'), '新客');
    await userEvent.click(within(dialog).getByRole('button', { name: '儲存' }));
    await screen.findByRole('button', { name: '新客', pressed: true }, PATIENT);
    const [sent] = await requestsOf(platform, 'CreateLabel');
    expect((sent?.variables as { request: Record<string, unknown> }).request).toMatchObject({
      name: '新客',
      color: '#2563eb',
      serviceNumberId: SN,
    });
  }, 45000);
});
