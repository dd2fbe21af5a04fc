// Broadcast records, the content list a form makes, the audience estimate, the submit checks and
// the form read back from a saved broadcast.
import { describe, expect, it } from 'vitest';
import { audienceLabelsOf, withVipId } from './broadcastAudience';
import {
  broadcastContentOf,
  broadcastRequestOf,
  emptyBroadcastForm,
  emptyMessage,
  estimateRecipients,
  formOfRecord,
  messageValid,
  messagesWithout,
  newButton,
  scheduledTimeFor,
  submitProblemOf,
  thumbnailUrlOf,
  VIP_PLACEHOLDER_ID,
  type AudienceLabel,
  type FormMessage,
} from './broadcastForm';
import {
  broadcastEditable,
  broadcastOf,
  broadcastStatusOf,
  channelNameOf,
  deliveryFiguresOf,
  localInputText,
  type BroadcastRecord,
} from './broadcastRecord';

const NOW = new Date(2026, 11, 16, 10, 0).getTime();
const record = (fields: Record<string, unknown>): BroadcastRecord => {
  const read = broadcastOf({ id: 'b', name: 'n', ...fields });
  if (!read) throw new Error('unreadable');
  return read;
};
const uploadedFile = (url: string, name = '', mimeType = '') => ({
  fileId: 'f1',
  url,
  previewUrl: url,
  name,
  size: 0,
  mimeType,
  picked: null,
});

describe('broadcast records', () => {
  it('drops records without id or name; reads counts, logic and labels', () => {
    expect(broadcastOf({ id: 'x' })).toBeNull();
    expect(broadcastOf({ name: 'x' })).toBeNull();
    const read = record({
      matchLogic: ' and ',
      labelIds: [' a ', '', 'b'],
      totalCount: '40',
      successCount: 10,
      failCount: 'x',
    });
    expect(read).toMatchObject({
      matchLogic: 'AND',
      labelIds: ['a', 'b'],
      targetCustomerCount: 40,
      successRate: 0.25,
    });
    expect(read.failedCount).toBeUndefined();
    expect(record({ matchLogic: 'or' }).matchLogic).toBe('OR');
  });

  it.each([
    ['Done', 0, 'done', false],
    ['SUCCESS', 0, 'done', false],
    ['Will', NOW + 1, 'reserved', true],
    ['Pending', 0, 'reserved', true],
    ['', NOW + 60_000, 'scheduled', true],
    ['Fail', 0, 'failed', true],
    ['Doing', 0, 'running', false],
    ['Running', NOW + 60_000, 'scheduled', false],
  ])('status %j at %d is %s (editable %s)', (status, broadcastTime, expected, editable) => {
    const read = record({ status, broadcastTime });
    expect(broadcastStatusOf(read, NOW)).toBe(expected);
    expect(broadcastEditable(read)).toBe(editable);
  });

  it.each([
    [{}, 7, { recipients: '7', success: '--', failed: '--', rate: '--' }],
    [
      { targetCustomerCount: 12345, successCount: 1234 },
      0,
      { recipients: '12,345', success: '1,234', failed: '0', rate: '10.0%' },
    ],
    [
      { successRate: 0.5, failedCount: 3 },
      0,
      { recipients: '0', success: '0', failed: '3', rate: '50.0%' },
    ],
    [{ failedCount: 3 }, 0, { recipients: '0', success: '0', failed: '3', rate: '--' }],
  ])('delivery figures of %j', (fields, estimate, expected) => {
    expect(deliveryFiguresOf(record(fields), estimate)).toEqual(expected);
  });

  it.each([
    ['', null],
    ['LINE', 'Line'],
    ['instagram', 'Instagram'],
    ['tivra', 'Tivra'],
    ['Other', 'Other'],
  ])('channel %j shows %j', (channel, name) => {
    expect(channelNameOf(channel)).toBe(name);
  });
});

describe('content list', () => {
  const text = (value: string): FormMessage => ({ ...emptyMessage(), text: value });

  it('renumbers after empty messages, trims texts and derives thumbnails and types', () => {
    const image = { ...emptyMessage('image'), file: uploadedFile('https://h/uploaded/a.png') };
    const file = { ...emptyMessage('file'), file: uploadedFile('https://h/x/R.PDF', 'R.PDF') };
    const content = broadcastContentOf([text('  '), text(' hi '), image, file]);
    expect(content.map((item) => [item.index, item.type])).toEqual([
      [1, 'Text'],
      [2, 'Image'],
      [3, 'File'],
    ]);
    expect(JSON.parse(content[0]!.content)).toEqual({ text: 'hi' });
    expect(JSON.parse(content[1]!.content)).toEqual({
      type: 'image',
      fileId: 'f1',
      name: '未命名圖片',
      size: 0,
      url: 'https://h/uploaded/a.png',
      thumbnailUrl: 'https://h/uploaded/thumb-a.png',
    });
    expect(JSON.parse(content[2]!.content)).toMatchObject({
      type: 'file',
      name: 'R.PDF',
      mimeType: 'application/pdf',
    });
  });

  it.each([
    ['https://h/uploaded/a.png', 'https://h/uploaded/thumb-a.png'],
    ['https://h/broadcast/a.png', 'https://h/broadcast/thumb-a.png'],
    ['https://h/other/a.png', 'https://h/other/a.png'],
  ])('thumbnail of %s', (url, expected) => {
    expect(thumbnailUrlOf(url)).toBe(expected);
  });

  it('drops a textless button from the content while the form calls the message incomplete', () => {
    const link = {
      ...newButton(),
      text: '官網',
      action: {
        type: 'link' as const,
        url: 'https://e.example',
        leadReasonId: '',
        leadReasonName: '',
      },
    };
    const reason = {
      ...newButton(),
      text: '諮詢',
      action: { type: 'leadReason' as const, url: '', leadReasonId: 'r-1', leadReasonName: '門市' },
    };
    const template: FormMessage = {
      ...emptyMessage('template'),
      title: '週年慶',
      image: uploadedFile('https://h/uploaded/b.png'),
      buttons: [link, newButton(), reason],
    };
    expect(messageValid(template)).toBe(false);
    const [item] = broadcastContentOf([template]);
    expect(JSON.parse(item!.content)).toEqual({
      type: 'Carousel',
      title: '週年慶',
      subTitle: '',
      text: '',
      fileId: 'f1',
      imageUrl: 'https://h/uploaded/b.png',
      actions: [
        { type: 'Url', label: '官網', url: 'https://e.example' },
        {
          type: 'Postback',
          label: '諮詢',
          displayText: '諮詢',
          data: JSON.stringify({ event: 'InboundReason', sourceId: 'r-1' }),
        },
      ],
    });
    expect(messageValid({ ...template, buttons: [link, reason] })).toBe(true);
    expect(
      messageValid({
        ...template,
        buttons: [{ ...link, action: { ...link.action, url: 'javascript:alert(1)' } }],
      }),
    ).toBe(false);
  });

  it('keeps at least one message', () => {
    const only = emptyMessage();
    const rest = messagesWithout([only], only.id);
    expect(rest).toHaveLength(1);
    expect(rest[0]?.id).not.toBe(only.id);
  });
});

describe('audience', () => {
  const labels: AudienceLabel[] = [
    { id: 'a', name: 'A', color: '', customerIds: ['1', '2', '2'], count: 2 },
    { id: 'b', name: 'B', color: '', customerIds: ['2', '3'], count: 2 },
    { id: 'c', name: 'C', color: '', customerIds: ['3', '4'], count: 2 },
  ];
  it.each([
    [['a', 'b'], 'AND', 1],
    [['b', 'c'], 'AND', 1],
    [['a', 'b'], 'OR', 3],
    [['a', 'c'], 'AND', 0],
    [[], 'OR', 0],
  ] as const)('%j with %s counts %d', (ids, logic, count) => {
    expect(estimateRecipients(ids, logic, labels)).toBe(count);
  });

  it('puts VIP first, under the placeholder until its label id is known', () => {
    const snapshot = {
      tags: [
        { id: 'x', name: 'X', color: null, customerIds: ['1'], customers: [] },
        { id: 'empty', name: 'E', color: null, customerIds: [], customers: [] },
      ],
      untaggedCustomers: [],
    } as never;
    const pending = audienceLabelsOf(snapshot, {
      customerIds: ['9'],
      totalCount: 1,
      labelId: null,
    });
    expect(pending.map((label) => [label.id, label.count])).toEqual([
      [VIP_PLACEHOLDER_ID, 1],
      ['x', 1],
    ]);
    expect(
      audienceLabelsOf(snapshot, { customerIds: [], totalCount: 0, labelId: 'v' }).map((l) => l.id),
    ).toEqual(['x']);
    expect(withVipId([VIP_PLACEHOLDER_ID, 'x'], 'vip-1')).toEqual(['vip-1', 'x']);
  });
});

describe('submitting', () => {
  const ready = {
    ...emptyBroadcastForm(),
    name: '新品',
    labelIds: ['a'],
    messages: [{ ...emptyMessage(), text: 'hi' }],
  };
  it.each([
    [{ name: ' ', messages: [emptyMessage()] }, 'nameRequired'],
    [{ messages: [emptyMessage()], labelIds: [] }, 'contentIncomplete'],
    [{ labelIds: [] }, 'labelRequired'],
    [{ sendMode: 'scheduled' as const, scheduledAt: '' }, 'timeRequired'],
    [{ sendMode: 'scheduled' as const, scheduledAt: localInputText(NOW - 60_000) }, 'timePast'],
    [{ labelIds: [VIP_PLACEHOLDER_ID] }, 'vipPending'],
    [{ sendMode: 'scheduled' as const, scheduledAt: localInputText(NOW + 120_000) }, null],
  ])('%j → %s', (change, problem) => {
    expect(submitProblemOf({ ...ready, ...change }, NOW)).toBe(problem);
  });

  it('never sends the preset channel; sends the scheduled time as epoch ms', () => {
    expect(broadcastRequestOf(ready, 'sn')).not.toHaveProperty('channel');
    expect(broadcastRequestOf(ready, 'sn')).not.toHaveProperty('broadcastTime');
    const scheduled = broadcastRequestOf(
      { ...ready, channel: 'Line', sendMode: 'scheduled', scheduledAt: localInputText(NOW) },
      'sn',
    );
    expect(scheduled).toMatchObject({ channel: 'Line', broadcastTime: NOW });
  });

  it.each([
    ['a past time', localInputText(NOW - 3_600_000), localInputText(NOW + 60_000)],
    ['no time', '', localInputText(NOW + 60_000)],
    ['a later time', localInputText(NOW + 3_600_000), localInputText(NOW + 3_600_000)],
    ['no time, late in a minute', '', localInputText(NOW + 120_000), NOW + 59_500],
  ])('switching to scheduled with %s', (_case, current, expected, now = NOW) => {
    expect(scheduledTimeFor(current, now)).toBe(expected);
  });
});

describe('editing a saved broadcast', () => {
  const template = (actions: unknown[]) =>
    JSON.stringify({
      type: 'Carousel',
      title: 'T',
      subTitle: 'S',
      imageUrl: 'https://h/uploaded/i.png',
      fileId: 'img',
      actions,
    });

  it('reads buttons in the written shape and in the actionType shape', () => {
    const saved = record({
      broadcastTime: NOW - 1000,
      content: [
        {
          index: 2,
          type: 'Template',
          content: template([
            { type: 'Url', label: '官網', url: 'https://e.example' },
            {
              type: 'Postback',
              label: '諮詢',
              displayText: '諮詢',
              data: JSON.stringify({ event: 'InboundReason', sourceId: 'reason-3' }),
            },
          ]),
        },
        { index: 1, type: 'Text', content: JSON.stringify({ text: 'hello' }) },
        {
          index: 3,
          type: '',
          content: template([
            { actionType: 'link', text: '站', link: 'https://s.example' },
            {
              actionType: 'leadReason',
              text: '約',
              leadReasonId: 'reason-1',
              leadReasonName: '門市',
            },
          ]),
        },
        {
          index: 4,
          type: 'Other',
          content: {
            mimeType: 'image/png',
            fileUrl: 'https://h/uploaded/p.png',
            fileName: 'p.png',
          },
        },
      ],
    });
    const form = formOfRecord(saved, NOW);
    expect(form.sendMode).toBe('scheduled');
    expect(form.scheduledAt).toBe(localInputText(NOW + 60_000));
    expect(form.messages.map((m) => [m.id, m.type])).toEqual([
      ['broadcast-message-1', 'text'],
      ['broadcast-message-2', 'template'],
      ['broadcast-message-3', 'template'],
      ['broadcast-message-4', 'image'],
    ]);
    expect(
      form.messages[1]?.buttons.map((b) => [
        b.text,
        b.action.type,
        b.action.url || b.action.leadReasonId,
      ]),
    ).toEqual([
      ['官網', 'link', 'https://e.example'],
      ['諮詢', 'leadReason', 'reason-3'],
    ]);
    expect(
      form.messages[2]?.buttons.map((b) => [
        b.text,
        b.action.type,
        b.action.url || b.action.leadReasonId,
      ]),
    ).toEqual([
      ['站', 'link', 'https://s.example'],
      ['約', 'leadReason', 'reason-1'],
    ]);
    expect(form.messages[3]?.file).toMatchObject({
      url: 'https://h/uploaded/p.png',
      name: 'p.png',
    });
    // saved again unchanged, the written shape comes back
    const again = broadcastContentOf(form.messages);
    expect(JSON.parse(again[1]!.content).actions[1]).toEqual({
      type: 'Postback',
      label: '諮詢',
      displayText: '諮詢',
      data: JSON.stringify({ event: 'InboundReason', sourceId: 'reason-3' }),
    });
    expect(form.messages.every(messageValid)).toBe(true);
  });
});
