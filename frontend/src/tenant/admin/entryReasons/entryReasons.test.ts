// Entry reasons as the server gives them, the header figures, the form's request and the link.
import { describe, expect, it } from 'vitest';
import {
  emptyEntryForm,
  entryFormError,
  entryLinkOf,
  entryPage,
  entryReasonOf,
  entrySaveRequestOf,
  entryStatisticsOf,
  entryTypeOf,
  filterEntryReasons,
  percentText,
  validityMsOf,
  validityToneOf,
  type EntryReason,
} from './entryReasonModel';

const reason = (fields: Record<string, unknown>): EntryReason => {
  const read = entryReasonOf({ id: 'r', sourceName: 'n', ...fields });
  if (!read) throw new Error('unreadable');
  return read;
};

describe('reading entry reasons', () => {
  it.each([
    ['SCAN_QR_CODE', 'qrcode'],
    ['scan-qr code', 'qrcode'],
    ['掃碼進線', 'qrcode'],
    ['promotion_consult', 'activity'],
    ['PRODUCT_CONSULT', 'product'],
    ['Email Signature', 'signature'],
    ['CUSTOMER_SUPPORT', 'support'],
    ['定价咨询', 'pricing'],
    ['CUSTOM', 'custom'],
    ['something else', 'custom'],
    [undefined, 'custom'],
  ])('sourceType %j reads as %s', (sourceType, expected) => {
    expect(entryTypeOf(sourceType)).toBe(expected);
  });

  it.each([
    [1_700_000_000, 1_700_000_000_000],
    [1_800_000_000_000, 1_800_000_000_000],
    ['1700000000', 1_700_000_000_000],
    [0, null],
    [null, null],
    ['soon', null],
  ])('validityPeriod %j is %j ms', (value, expected) => {
    expect(validityMsOf(value)).toBe(expected);
  });

  it('maps statuses and drops items without an id', () => {
    expect(
      ['Enable', 'Disable', 'Expiring', 'Expired', 'Odd'].map(
        (status) => reason({ status }).status,
      ),
    ).toEqual(['active', 'inactive', 'expiring', 'expired', 'active']);
    expect(entryReasonOf({ sourceName: 'no id' })).toBeNull();
  });
});

describe('figures and list', () => {
  const reasons = [
    reason({
      id: 'a',
      status: 'Enable',
      inboundCount: 1000,
      inboundTransferCount: 250,
      description: '官網',
    }),
    reason({ id: 'b', status: 'Expiring', inboundCount: 10, inboundTransferCount: 10 }),
    reason({
      id: 'c',
      status: 'Disable',
      inboundCount: 0,
      inboundTransferCount: 0,
      sourceName: 'Booth',
    }),
  ];

  it('counts enabled, expiring, the mean conversion and the entries', () => {
    const stats = entryStatisticsOf(reasons);
    expect(stats).toMatchObject({ enabled: 2, total: 3, expiring: 1, entries: 1010 });
    expect(percentText(stats.averageRate)).toBe('41.7%');
    expect(entryStatisticsOf([]).averageRate).toBe(0);
  });

  it('filters by name or description, type and status; pages by 6', () => {
    const filter = { search: '', type: 'all' as const, status: 'all' as const };
    expect(filterEntryReasons(reasons, { ...filter, search: 'booth' }).map((r) => r.id)).toEqual([
      'c',
    ]);
    expect(filterEntryReasons(reasons, { ...filter, search: '官網' }).map((r) => r.id)).toEqual([
      'a',
    ]);
    expect(filterEntryReasons(reasons, { ...filter, status: 'expiring' }).map((r) => r.id)).toEqual(
      ['b'],
    );
    const many = Array.from({ length: 13 }, (_, i) => i);
    expect(entryPage(many, 3)).toMatchObject({
      items: [12],
      start: 13,
      end: 13,
      total: 13,
      pages: 3,
    });
    expect(entryPage([], 1)).toMatchObject({ start: 0, end: 0, pages: 1 });
  });

  it.each([
    ['inactive', { status: 'Disable', validityPeriod: 1 }, 'inactive'],
    ['no end date', { status: 'Enable' }, 'permanent'],
    ['past', { status: 'Enable', validityPeriod: 1_700_000_000 }, 'past'],
    ['within 3 days', { status: 'Enable', validityPeriod: 1_800_000_000_000 + 86_400_000 }, 'soon'],
    [
      'expiring by status',
      { status: 'Expiring', validityPeriod: 1_800_000_000_000 + 30 * 86_400_000 },
      'soon',
    ],
    ['later', { status: 'Enable', validityPeriod: 1_800_000_000_000 + 30 * 86_400_000 }, 'normal'],
  ])('validity tone when %s', (_case, fields, tone) => {
    expect(validityToneOf(reason(fields), 1_800_000_000_000)).toBe(tone);
  });
});

describe('the form', () => {
  const base = { ...emptyEntryForm('sn-1'), name: ' 展場 ', type: 'activity' as const };

  it.each([
    [{ name: '  ' }, 'nameRequired'],
    [{ name: '字'.repeat(51) }, 'nameTooLong'],
    [{ name: '字'.repeat(50) }, null],
    [{ type: '' as const }, 'typeRequired'],
    [{ validTo: '2027-02-30' }, 'dateInvalid'],
  ])('%j → %s', (change, error) => {
    expect(entryFormError({ ...base, ...change })).toBe(error);
  });

  it('sends the server type, a boolean status and the date only when dated', () => {
    expect(entrySaveRequestOf(base)).toEqual({
      sourceName: '展場',
      sourceType: 'PROMOTION_CONSULT',
      status: true,
      serviceNumberId: 'sn-1',
      labelIds: [],
    });
    const dated = entrySaveRequestOf({
      ...base,
      id: 'r1',
      validTo: '2027-01-31',
      status: 'inactive',
    });
    expect(dated).toMatchObject({
      id: 'r1',
      status: false,
      validityPeriod: new Date(2027, 0, 31).getTime(),
    });
    expect(entrySaveRequestOf({ ...base, status: 'expiring' }).status).toBe(true);
  });
});

describe('entry link', () => {
  it('carries the reason, the service number and the mode', () => {
    const link = entryLinkOf('https://w.example/chat?sourceId=old', 'r 1', 'sn-1', 'mobile');
    expect(Object.fromEntries(new URL(link ?? '').searchParams)).toEqual({
      sourceId: 'r 1',
      id: 'sn-1',
      action: 'service',
      customData: 'default',
      loginMode: 'mobile',
    });
    expect(entryLinkOf('javascript:alert(1)', 'r', 'sn', 'anonymous')).toBeNull();
  });
});
