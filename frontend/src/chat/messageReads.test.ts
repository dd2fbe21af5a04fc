// Local message reads over the fake shell's database: the message search, a room's filter items
// and the sender directories behind nameless messages.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { setActiveAccountDb } from '@/db/dbLayer';
import { freshDataLayer } from '@/db/testSupport';
import type { FakeShell } from '@/test/fakeShell';
import { setTestTenant } from './testSupport';
import { ChatRepository } from './chatRepository';
import { linksOf } from './roomFilterItems';

let shell: FakeShell;
const chat = new ChatRepository();
const sql = (text: string, params: unknown[] = []) => shell.database!.raw(text, params);

const setTenant = setTestTenant;

function room(id: string, fields: Record<string, unknown> = {}) {
  const row = { id, name: id, status: 'serving', room_type: 'SERVICES', ...fields };
  const columns = Object.keys(row);
  sql(
    `INSERT INTO chat_rooms (${columns.join(', ')}) VALUES (${columns.map(() => '?').join(', ')})`,
    Object.values(row),
  );
}

let sendTime = 1000;
function message(
  id: string,
  roomId: string,
  content: string,
  fields: Record<string, unknown> = {},
) {
  sendTime += 1000;
  const row = {
    id,
    room_id: roomId,
    tenant_id: 't1',
    content,
    content_type: 'text',
    send_time: sendTime,
    status: 'sent',
    source: 'customer',
    created_at: sendTime,
    ...fields,
  };
  const columns = Object.keys(row);
  sql(
    `INSERT INTO messages (${columns.join(', ')}) VALUES (${columns.map(() => '?').join(', ')})`,
    Object.values(row),
  );
}

function attachment(messageId: string, fields: Record<string, unknown>) {
  const row = { message_id: messageId, media_type: 'application/octet-stream', ...fields };
  const columns = Object.keys(row);
  sql(
    `INSERT INTO message_attachments (${columns.join(', ')}) VALUES (${columns.map(() => '?').join(', ')})`,
    Object.values(row),
  );
}

beforeEach(async () => {
  ({ shell } = await freshDataLayer());
  await setActiveAccountDb('acc-1');
  setTenant('t1');
  sendTime = 1000;
});
afterEach(() => setTenant(null));

describe('message search', { timeout: 30000 }, () => {
  beforeEach(() => {
    room('a', { name: '客戶甲', avatar: 'file-a' });
    room('b', { name: '' });
    room('gone', { is_deleted: 1 });
    message('a1', 'a', 'Order ABC shipped');
    message('b1', 'b', '訂單 abc 已付款');
    message('a2', 'a', JSON.stringify({ text: 'abc 的 "quoted" 回覆' }));
    message('sys', 'a', 'abc system line', { source: 'system' });
    message('del', 'a', 'abc deleted', { is_deleted: 1 });
    message('other', 'a', 'abc other tenant', { tenant_id: 't2' });
    message('legacy', 'b', 'abc without tenant', { tenant_id: null });
    message('dead', 'gone', 'abc in a deleted room');
    message('img', 'a', 'abc.png', { content_type: 'image' });
    message('pct', 'b', '100% abc');
  });
  const found = async (keyword: string) =>
    (await chat.searchMessages(keyword)).map((group) => [
      group.roomId,
      group.roomName,
      group.messages.map((m) => m.id),
    ]);

  it.each<[string, string, unknown[]]>([
    ['blank', '  ', []],
    [
      'any case, live text messages of the tenant or none, grouped by the newest match',
      'ABC',
      [
        ['b', '未命名聊天室', ['pct', 'legacy', 'b1']],
        ['a', '客戶甲', ['a2', 'a1']],
      ],
    ],
    [
      'the shown text of structured content, quotes included',
      '"quoted"',
      [['a', '客戶甲', ['a2']]],
    ],
    ['"%" as a character', '0%', [['b', '未命名聊天室', ['pct']]]],
    ['"_" as a character', 'a_c', []],
    ['no match in the JSON keys', 'text', []],
  ])('%s', async (_case, keyword, expected) => {
    expect(await found(keyword)).toEqual(expected);
  });

  it('counts each group and carries the room facts', async () => {
    const [b, a] = await chat.searchMessages('abc');
    expect(a).toMatchObject({ roomAvatar: 'file-a', roomType: 'SERVICES', messageCount: 2 });
    expect(b!.messageCount).toBe(3);
  });
});

describe('room filter items', { timeout: 30000 }, () => {
  it.each<[string, string, string[]]>([
    [
      'two addresses and trailing punctuation',
      '看 https://a.example/x?y=1, 和 www.b.example。',
      ['https://a.example/x?y=1', 'www.b.example'],
    ],
    [
      'a repeated address once, up to a quote or bracket',
      'http://c.example/"x" <http://c.example/>',
      ['http://c.example/'],
    ],
    ['full-width punctuation ends it', 'https://d.example/路徑，後面', ['https://d.example/路徑']],
    ['no address', 'www. 與 http 不是網址', []],
  ])('%s', (_case, text, urls) => {
    expect(linksOf(text).map((link) => link.url)).toEqual(urls);
  });

  beforeEach(() => {
    room('r');
    message('t1', 'r', '報價單 https://quote.example/1 請看');
    message('t2', 'r', JSON.stringify({ text: 'see www.docs.example/guide' }));
    message('t3', 'r', 'https://other.example', { tenant_id: 't2' });
    message('p1', 'r', '[圖片]', { content_type: 'image' });
    attachment('p1', {
      media_type: 'image/png',
      file_url: 'https://cdn.example/p1.png',
      extra: JSON.stringify({ fileId: 'f-p1' }),
    });
    message('v1', 'r', '[影片]', { content_type: 'video', is_deleted: 1 });
    attachment('v1', { media_type: 'video/mp4', file_name: 'clip.mp4' });
    message('f1', 'r', '[文件]', { content_type: 'file' });
    attachment('f1', { file_name: 'Contract.PDF', file_size: 2048 });
    message('f2', 'r', '[文件]', { content_type: 'file' });
    attachment('f2', { file_name: 'notes.txt' });
  });
  const items = async (query: Parameters<ChatRepository['listRoomFilterItems']>[1]) =>
    (await chat.listRoomFilterItems('r', query)).map((item) => item.id);

  it.each<[string, Parameters<ChatRepository['listRoomFilterItems']>[1], string[]]>([
    [
      'links, newest first, of the tenant',
      { kind: 'link' },
      ['t2:www.docs.example/guide', 't1:https://quote.example/1'],
    ],
    ['links by address', { kind: 'link', keyword: 'QUOTE' }, ['t1:https://quote.example/1']],
    ['photos', { kind: 'photo' }, ['p1']],
    ['no deleted videos', { kind: 'video' }, []],
    ['files, newest first, limited', { kind: 'file', limit: 1 }, ['f2']],
    ['files by name, any case', { kind: 'file', keyword: ' contract ' }, ['f1']],
    ['photos by media type', { kind: 'photo', keyword: 'image/png' }, ['p1']],
  ])('%s', async (_case, query, expected) => {
    expect(await items(query)).toEqual(expected);
  });

  it('maps an attachment and the text before a link', async () => {
    const [photo] = await chat.listRoomFilterItems('r', { kind: 'photo' });
    expect(photo).toMatchObject({
      kind: 'photo',
      messageId: 'p1',
      roomId: 'r',
      url: 'https://cdn.example/p1.png',
      fileId: 'f-p1',
      mediaType: 'image/png',
    });
    const [, link] = await chat.listRoomFilterItems('r', { kind: 'link' });
    expect(link).toMatchObject({ title: '報價單', url: 'https://quote.example/1' });
  });
});

describe('sender directories', { timeout: 30000 }, () => {
  beforeEach(() => {
    room('r', { agent_id: 'agent-9', agent_name: '值班客服' });
    sql(
      "INSERT INTO tenant_employees (id, tenant_id, account_id, name) VALUES ('emp-1', 't1', 'acc-e1', '員工一')",
    );
    sql("INSERT INTO tenant_employees (id, tenant_id, name) VALUES ('emp-x', 't2', '別的租戶')");
    sql(
      "INSERT INTO room_members (id, room_id, member_id, user_info_open_id, user_info_name, tenant_id) VALUES ('rm1', 'r', 'mem-1', 'open-1', '房間成員', 't1')",
    );
    sql(
      "INSERT INTO tenant_members (member_id, tenant_id, room_id, user_id, name) VALUES ('tm-1', 't1', 'r', 'user-7', '租戶成員')",
    );
    sql(
      "INSERT INTO tenant_assistant_cache (tenant_id, service_number_id, assistant_id, name) VALUES ('t1', 'sn', 'Asst_1', '小助理')",
    );
    sql(
      "INSERT INTO line_group_contact_relations (service_number_id, line_group_id, contact_id, line_group_room_id, name, alias) VALUES ('sn', 'lg', 'ct-1', 'r', '原名', '群組別名')",
    );
  });

  it.each([
    ['an employee by account id', 'acc-e1', '員工一'],
    ['a room member by user-info open id', 'open-1', '房間成員'],
    ['a tenant member of the room by user id', 'user-7', '租戶成員'],
    ['an assistant', 'Asst_1', '小助理'],
    ['an assistant by its other spelling', 'Assst_1', '小助理'],
    ['a LINE group contact by its alias', 'ct-1', '群組別名'],
    ['the room agent', 'agent-9', '值班客服'],
    ["not another tenant's employee", 'emp-x', undefined],
  ])('names %s', async (_case, senderId, name) => {
    message('m', 'r', 'hi', { sender_id: senderId, sender_name: null });
    const [read] = await chat.listLocalRoomMessages('r');
    expect(read!.senderName).toBe(name);
  });

  it('keeps a name the message carries', async () => {
    message('m', 'r', 'hi', { sender_id: 'acc-e1', sender_name: '自己的名字' });
    expect((await chat.listLocalRoomMessages('r'))[0]!.senderName).toBe('自己的名字');
  });
});
