// The demo owner's memos in the demo tenant: upcoming, overdue, without reminder, done, tied to a
// room nobody knows, one about the quotation task, and two whose text must stay text ("%" and markup).
const HOUR = 3_600_000;

export function seedMemos(accountData, now = Date.now()) {
  const save = (memo) => accountData.saveMemo('acc-demo-owner', 'tenant-demo', { content: memo.title, ...memo });
  save({ id: 'memo-upcoming', title: '回電給服務客戶 01', remindTime: now + 2 * HOUR, roomId: 'room-svc-active-01' });
  save({ id: 'memo-overdue', title: '寄出合約', remindTime: now - 2 * HOUR, roomId: 'room-svc-active-02' });
  save({ id: 'memo-none', title: '整理本週報表' });
  save({ id: 'memo-quote', title: '報價單寄出前再確認', roomId: 'room-svc-active-01' });
  save({ id: 'memo-done', title: '已完成的備忘', remindTime: now - 24 * HOUR, status: 'Done' });
  save({ id: 'memo-unknown-room', title: '關聯聊天室不存在', roomId: 'room-nobody-knows' });
  save({ id: 'memo-percent', title: '折扣 100% 確認' });
  save({ id: 'memo-html', title: '<img src=x onerror="window.__memoInjected=1">備忘' });
}
