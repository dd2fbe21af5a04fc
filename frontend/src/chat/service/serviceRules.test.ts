// The service rules as tables: send decisions, handover states, the stop request, label limits,
// identities, AI eligibility and channel options.
import { describe, expect, it } from 'vitest';
import type { ChatRoom } from '../chatTypes';
import { readOnlyNoticeOf } from '../windows/readOnlyNotice';
import {
  aiAssistEligible,
  buildStopRequest,
  channelOptions,
  chooseIdentity,
  chooseTag,
  consultRefusal,
  formatDuration,
  handoverButton,
  identityTagOf,
  isAnonymousCustomer,
  mergeIdentities,
  needsCheckBeforeSend,
  pendingActionKind,
  sendDecision,
  serviceBarCase,
  serviceCheckPatch,
  tagColor,
  type EndTag,
  type Me,
  type ServiceIdentity,
} from './serviceRules';

const room = (patch: Partial<ChatRoom> = {}): ChatRoom => ({
  id: 'r1',
  roomType: 'SERVICES',
  status: 'my_serving',
  ...patch,
});
const secretary: Me = {
  memberId: 'emp-me',
  name: '小明',
  ids: new Set(['emp-me', 'acc-me']),
  role: 'secretary',
};
const owner: Me = { memberId: 'emp-boss', name: '老闆', ids: new Set(['emp-boss']), role: 'owner' };

describe('the send-ownership decision', () => {
  it.each([
    ['no session', {}, secretary, true, 'claim'],
    ['distributing', { sessionStatus: 'DistributeActive' }, secretary, true, 'claim'],
    ['robot', { sessionStatus: 'RobotActive' }, secretary, true, 'robot'],
    [
      'new case while mine',
      { status: 'new_case', sessionStatus: 'AgentActive', agentId: 'emp-me' },
      secretary,
      true,
      'send',
    ],
    ['mine', { sessionStatus: 'AgentActive', agentId: 'emp-me' }, secretary, false, 'send'],
    [
      'colleague, secretary asks',
      { sessionStatus: 'AgentActive', agentId: 'emp-x' },
      secretary,
      true,
      'agent',
    ],
    [
      'colleague, owner sends',
      { sessionStatus: 'AgentActive', agentId: 'emp-x' },
      owner,
      true,
      'send',
    ],
    [
      'agent is the owner id',
      { sessionStatus: 'AgentActive', agentId: 'emp-boss', ownerId: 'emp-boss' },
      secretary,
      true,
      'takeover',
    ],
  ] as const)('%s', (_name, patch, me, checks, decision) => {
    const r = room(patch as Partial<ChatRoom>);
    expect(needsCheckBeforeSend(r, me)).toBe(checks);
    expect(sendDecision(r, me)).toBe(decision);
  });
});

describe('the service check merge', () => {
  it('takes only present values and keeps the rest', () => {
    const before = room({
      agentId: 'emp-a',
      sessionId: 's1',
      serviceRoomCheckData: {
        useAssistAI: true,
        lastSession: { sessionId: 's1', channel: 'line', customerId: 'c1' },
      },
    });
    const patch = serviceCheckPatch(before, {
      useConsultAI: true,
      lastSession: {
        agentId: '',
        status: 'AgentActive',
        channel: 'facebook',
        appointChannel: 'line',
      },
    });
    expect(patch.agentId).toBeUndefined();
    expect(patch.sessionId).toBeUndefined();
    expect(patch.sessionStatus).toBe('AgentActive');
    expect(patch.serviceRoomCheckData).toEqual({
      useAssistAI: true,
      useConsultAI: true,
      lastSession: {
        sessionId: 's1',
        channel: 'facebook',
        customerId: 'c1',
        status: 'AgentActive',
        appointChannel: 'line',
      },
    });
    expect(serviceCheckPatch(before, null)).toEqual({});
  });

  it.each<[string, Record<string, unknown>, number | undefined]>([
    ['a service under way', { status: 'AgentActive', startTime: 1000 }, 1000],
    ['a waiting session', { status: 'DistributeActive', startTime: 1000 }, undefined],
    ['no start time', { status: 'AgentActive' }, undefined],
  ])('takes the start of %s as the service start', (_label, lastSession, expected) => {
    expect(serviceCheckPatch(room({}), { lastSession }).serviceStartedAt).toBe(expected);
  });
});

describe('handover', () => {
  const serving = { sessionStatus: 'AgentActive', agentId: 'emp-me', agentName: '小明' } as const;
  it.each([
    ['idle and serving', serving, secretary, { kind: 'start' }],
    ['idle, someone else serves', { ...serving, agentId: 'emp-x' }, secretary, { kind: 'none' }],
    [
      'transfer I sponsored',
      { ...serving, isTransfer: true, sponsorId: 'acc-me' },
      secretary,
      { kind: 'cancel' },
    ],
    [
      'transfer without sponsor while I serve',
      { ...serving, isTransfer: true },
      secretary,
      { kind: 'cancel' },
    ],
    [
      'transfer of a colleague',
      { ...serving, agentId: 'emp-x', isTransfer: true, sponsorId: 'emp-x' },
      secretary,
      { kind: 'accept' },
    ],
    [
      'local waiting by my name',
      { ...serving, handover: { status: 'waiting', initiatedBy: '小明' } },
      secretary,
      { kind: 'cancel' },
    ],
    [
      'local waiting by another name',
      { ...serving, handover: { status: 'waiting', initiatedBy: '阿華' } },
      secretary,
      { kind: 'accept' },
    ],
    [
      'accepted by me',
      { ...serving, handover: { status: 'accepted', acceptedBy: '小明' } },
      secretary,
      { kind: 'accepted', label: '' },
    ],
    [
      'accepted by a long name',
      { ...serving, handover: { status: 'accepted', acceptedBy: '示範擁有者帳號' } },
      secretary,
      { kind: 'accepted', label: '示範擁有' },
    ],
    ['not a service room', { ...serving, roomType: 'GROUP' }, secretary, { kind: 'none' }],
  ] as const)('%s', (_name, patch, me, expected) => {
    expect(handoverButton(room(patch as Partial<ChatRoom>), me)).toEqual(expected);
  });

  it.each([
    [{ kind: 'cancel', sponsorId: 'emp-x' }, 'cancel'],
    [{ kind: 'accept', sponsorId: 'acc-me' }, 'accept'],
    [{ sponsorId: 'acc-me' }, 'cancel'],
    [{ sponsorId: 'emp-x' }, 'accept'],
    [{}, 'accept'],
    ['not an object', 'accept'],
  ] as const)('a pending card action %j → %s', (data, kind) => {
    expect(pendingActionKind(data, secretary)).toBe(kind);
  });
});

describe('the stop request', () => {
  const r = room({ contactId: 'c1', serviceNumberId: ' sn1 ' });
  const kept: EndTag = { id: 'l1', name: 'VIP' };
  const fresh: EndTag = { id: 'end-seed-新客', name: '新客' };
  it.each([
    ['blank parts absent', { note: '  ', reminder: ' ' }, { roomId: 'r1', contactId: 'c1' }],
    [
      'every part',
      {
        note: ' 備註 ',
        reminder: ' 回訪 ',
        remindTime: 1700000000000,
        tags: [kept, fresh],
        oldTags: [kept],
      },
      {
        roomId: 'r1',
        contactId: 'c1',
        contactDescription: { description: '備註' },
        labelOperations: {
          serviceNumberId: 'sn1',
          currentBindLabels: [{ labelName: 'VIP', labelId: 'l1' }, { labelName: '新客' }],
          oldBindLabels: [{ labelName: 'VIP', labelId: 'l1' }],
        },
        todo: { title: '回訪', remindTime: 1700000000000 },
      },
    ],
    [
      'reminder without time',
      { reminder: '回訪' },
      { roomId: 'r1', contactId: 'c1', todo: { title: '回訪' } },
    ],
    [
      'removed every tag',
      { tags: [], oldTags: [kept] },
      {
        roomId: 'r1',
        contactId: 'c1',
        labelOperations: {
          serviceNumberId: 'sn1',
          currentBindLabels: [],
          oldBindLabels: [{ labelName: 'VIP', labelId: 'l1' }],
        },
      },
    ],
  ])('%s', (_name, form, expected) => {
    expect(buildStopRequest(r, form)).toEqual(expected);
  });

  it('needs a contact and a service number for labels', () => {
    expect(buildStopRequest(room(), { note: 'x' })).toBeNull();
    expect(buildStopRequest(room({ customerId: 'c9' }), { tags: [kept] })).toEqual({
      roomId: 'r1',
      contactId: 'c9',
    });
  });

  it('tells anonymous customers apart', () => {
    expect(isAnonymousCustomer(room({ contactType: 'anonymous' }))).toBe(true);
    expect(isAnonymousCustomer(room({ contactType: 'anonymous', bffType: 'other' }))).toBe(false);
    expect(isAnonymousCustomer(room({ bffType: 'other' }), 'anonymous')).toBe(true);
    expect(isAnonymousCustomer(room({ contactType: 'line' }))).toBe(false);
  });
});

describe('tags and their limits', () => {
  const labels = (count: number): EndTag[] =>
    Array.from({ length: count }, (_, i) => ({ id: `l${i}`, name: `標${i}` }));
  it.each([
    [
      'an existing label',
      '標1',
      labels(3),
      { l1: 99 },
      [],
      { ok: true, tag: { id: 'l1', name: '標1' } },
    ],
    [
      'a full label',
      '標1',
      labels(3),
      { l1: 100 },
      [],
      { ok: false, alert: '標籤「標1」已達綁定上限（100 位客戶）。' },
    ],
    [
      'a full label already bound',
      '標1',
      labels(3),
      { l1: 100 },
      [{ id: 'l1', name: '標1' }],
      { ok: true, tag: { id: 'l1', name: '標1' } },
    ],
    [
      'a new label',
      ' 新 ',
      labels(3),
      {},
      [],
      { ok: true, tag: { id: 'end-seed-新', name: '新', color: '#14b8a6' } },
    ],
    [
      'a new label at 50',
      '新',
      labels(50),
      {},
      [],
      { ok: false, alert: '當前租戶標籤數已達上限（50）。' },
    ],
    [
      'a 50th new label',
      'abcdefghi',
      labels(49),
      {},
      [],
      { ok: true, tag: { id: 'end-seed-abcdefghi', name: 'abcdefghi', color: '#ec4899' } },
    ],
  ])('%s', (_name, name, list, usage, bound, expected) => {
    expect(chooseTag(name, list, usage, bound)).toEqual(expected);
  });

  it('colours tags without a colour by name length', () => {
    expect(tagColor({ id: 'a', name: 'VIP' })).toBe('#10b981');
    expect(tagColor({ id: 'a', name: '0123456789' })).toBe('#ef4444');
    expect(tagColor({ id: 'a', name: 'x', color: '#000' })).toBe('#000');
    expect(chooseTag('  ', [], {}, [])).toBeNull();
  });
});

describe('identities', () => {
  const boss: ServiceIdentity = { id: 'b1', name: 'Boss', type: 'Boss' };
  const helper: ServiceIdentity = { id: 'a1', name: '助理', type: 'Assistant', avatarId: 'av1' };
  it.each([
    ['kept while it exists', [boss, helper], 'b1', 'secretary', 'b1'],
    ['secretary falls back to Assistant', [boss, helper], 'gone', 'secretary', 'a1'],
    ['owner falls back to Boss', [helper, boss], null, 'owner', 'b1'],
    ['else the first', [helper], null, 'owner', 'a1'],
    ['none', [], null, 'owner', undefined],
  ] as const)('%s', (_name, list, selected, role, expected) => {
    expect(chooseIdentity([...list], selected, role)?.id).toBe(expected);
  });

  it('tags assistant sends only, with a name', () => {
    expect(identityTagOf('assistant', helper, [helper])).toEqual({
      type: 'ServiceIdentity',
      name: '助理',
      avatarId: 'av1',
      id: 'a1',
    });
    expect(identityTagOf('assistant', null, [boss, helper])?.id).toBe('a1');
    expect(identityTagOf('owner', helper, [helper])).toBeNull();
    expect(identityTagOf('assistant', { ...helper, name: ' ' }, [])).toBeNull();
  });

  it('merges assistants by id', () => {
    expect(mergeIdentities([boss], [{ id: 'b1', name: 'x' }, { id: 'a2' }, {}])).toEqual([
      boss,
      { id: 'a2', name: 'a2', avatarId: undefined, type: 'Assistant' },
    ]);
  });
});

describe('AI eligibility and the consult checks', () => {
  const ready = room({
    sessionStatus: 'AgentActive',
    agentId: 'emp-me',
    sessionId: 's1',
    serviceRoomCheckData: { useAssistAI: true, useConsultAI: true },
  });
  it.each([
    ['ready', ready, secretary, true, null],
    ['owner watching', { ...ready, agentId: 'emp-x' }, owner, true, null],
    [
      'colleague',
      { ...ready, agentId: 'emp-x' },
      secretary,
      false,
      '僅當前服務人員或擁有者可使用 AI 諮詢',
    ],
    [
      'session from the check',
      {
        ...ready,
        sessionId: undefined,
        serviceRoomCheckData: {
          useAssistAI: true,
          useConsultAI: true,
          lastSession: { sessionId: 's2' },
        },
      },
      secretary,
      true,
      null,
    ],
    ['no session id', { ...ready, sessionId: undefined }, secretary, false, null],
    [
      'robot',
      { ...ready, sessionStatus: 'RobotActive' },
      secretary,
      false,
      '僅服務中（AgentActive）可使用 AI 諮詢',
    ],
    ['AI off', { ...ready, serviceRoomCheckData: {} }, secretary, false, '當前房間未開啟 AI 諮詢'],
    [
      'no user',
      ready,
      { ...secretary, memberId: null },
      true,
      '缺少當前使用者資訊，暫時無法使用 AI 諮詢',
    ],
  ] as const)('%s', (_name, r, me, eligible, refusal) => {
    expect(aiAssistEligible(r as ChatRoom, me)).toBe(eligible);
    expect(consultRefusal(r as ChatRoom, me)).toBe(refusal);
  });
  it('needs a room', () => {
    expect(consultRefusal(null, secretary)).toBe('缺少房間資訊，暫時無法使用 AI 諮詢');
  });
});

describe('channels and read-only rooms', () => {
  const ended = (
    channels: Array<{ channel?: string; isAvailable?: boolean }>,
    current = 'facebook',
  ) =>
    room({
      status: 'completed',
      sessionStatus: 'AgentStop',
      serviceRoomCheckData: {
        channelActiveArray: channels,
        lastSession: { channel: 'line', appointChannel: current },
      },
    });
  it.each([
    [
      'first entry per channel',
      ended([
        { channel: 'Facebook', isAvailable: false },
        { channel: 'facebook' },
        { channel: 'line' },
      ]),
      [
        { channel: 'Facebook', available: false },
        { channel: 'line', available: true },
      ],
    ],
    [
      'the current one joins',
      ended([{ channel: 'line' }], 'webchat'),
      [
        { channel: 'line', available: true },
        { channel: 'webchat', available: true },
      ],
    ],
    ['no list', ended([], 'tivra'), [{ channel: 'tivra', available: true }]],
  ])('%s', (_name, r, expected) => {
    expect(channelOptions(r)).toEqual(expected);
  });

  it.each([
    [
      'expired Facebook',
      ended([{ channel: 'facebook', isAvailable: false }, { channel: 'line' }]),
      'facebookExpired',
    ],
    ['available Facebook', ended([{ channel: 'facebook' }]), null],
    [
      'switched to line',
      ended([{ channel: 'facebook', isAvailable: false }, { channel: 'line' }], 'line'),
      null,
    ],
    [
      'serving Facebook',
      {
        ...ended([{ channel: 'facebook', isAvailable: false }]),
        status: 'my_serving',
        sessionStatus: 'AgentActive',
      },
      null,
    ],
  ] as const)('%s', (_name, r, notice) => {
    expect(readOnlyNoticeOf(r as ChatRoom)).toBe(notice);
  });
});

describe('the service bar', () => {
  const active = room({ sessionStatus: 'AgentActive', agentId: 'emp-me' });
  it.each([
    [active, secretary, 'secretary-self'],
    [{ ...active, agentId: 'emp-boss' }, owner, 'owner-self'],
    [active, owner, 'owner-other'],
    [{ ...active, agentId: 'emp-x' }, secretary, 'watch'],
    [{ ...active, sessionStatus: 'RobotActive' }, secretary, null],
  ] as const)('%#', (r, me, expected) => {
    expect(serviceBarCase(r as ChatRoom, me)).toBe(expected);
  });

  it.each([
    [0, '00:00:00'],
    [-5000, '00:00:00'],
    [59999, '00:00:59'],
    [3661000, '01:01:01'],
    [100 * 3600000, '100:00:00'],
  ])('%i ms → %s', (ms, text) => {
    expect(formatDuration(ms)).toBe(text);
  });
});
