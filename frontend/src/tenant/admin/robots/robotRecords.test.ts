import { describe, expect, it } from 'vitest';
import { deductionOf } from '../quota/quotaRules';
import { followTask, MAX_POLLS, POLL_INTERVAL_MS } from './knowledgeTasks';
import {
  bytesText,
  countdownText,
  downloadOf,
  knowledgeAssetsOf,
  myRobotOf,
  promptConfigOf,
  robotCardStateOf,
  robotSettingsOf,
  saveRequestOf,
  submissionTaskIdOf,
  taskProgressOf,
  usagePercentText,
  videoLinkOf,
  type TaskProgress,
} from './robotRecords';

const NOW = 1_800_000_000_000;
const SETTINGS = { robotId: 'r-mine', useRobot: true, serviceNumberId: 'sn-1' };

describe('robot card state', () => {
  const robot = (fields: Record<string, unknown>) =>
    myRobotOf({
      id: 'e',
      robotId: 'r-x',
      robotServiceId: 'rs',
      status: 'Active',
      expireTime: NOW + 1000,
      ...fields,
    });
  const pendingOrder = (latest: Record<string, unknown>, fields: Record<string, unknown> = {}) => ({
    order: { needPay: true, latest: { orderId: 'o', status: 'Pending', ...latest }, ...fields },
  });
  it.each([
    ['attached here', { robotId: 'r-mine' }, 'current'],
    [
      'attached robot without robotServiceId is still current',
      { robotId: 'r-mine', robotServiceId: '' },
      'current',
    ],
    ['no robotServiceId', { robotServiceId: '' }, 'invalid'],
    ['unpaid, deadline ahead', pendingOrder({ payExpireTime: NOW + 60_000 }), 'pending'],
    [
      'unpaid by payment status only',
      {
        order: {
          paymentStatus: 'UNPAID',
          latest: { payStartTime: NOW, reserveTimeoutSeconds: 60 },
        },
      },
      'pending',
    ],
    ['unpaid, deadline passed', pendingOrder({ payExpireTime: NOW - 1 }), 'expired'],
    [
      'unpaid, start + reserve passed',
      pendingOrder({ payStartTime: NOW - 61_000, reserveTimeoutSeconds: 60 }),
      'expired',
    ],
    [
      'unpaid, order replaced',
      pendingOrder({ status: 'Replaced' }, { paymentStatus: 'Unpaid' }),
      'expired',
    ],
    ['expire time passed', { expireTime: NOW }, 'expired'],
    ['suspended', { status: 'Suspended' }, 'expired'],
    ['bound elsewhere', { bindingServiceNumber: { id: 'sn-2' } }, 'occupied'],
    ['binding status using', { bindingServiceNumber: { status: 'USING' } }, 'occupied'],
    ['robot status linked', { status: 'Linked' }, 'occupied'],
    [
      'attached here but settings off',
      { robotId: 'r-mine', bindingServiceNumber: { id: 'sn-1' } },
      'available',
    ],
    ['free', {}, 'available'],
  ])('%s → %s', (_name, fields, state) => {
    const settings =
      _name === 'attached here but settings off' ? { ...SETTINGS, useRobot: false } : SETTINGS;
    expect(robotCardStateOf(robot(fields), settings, NOW)).toBe(state);
  });

  it('counts the payment down per second', () => {
    expect(countdownText(NOW + 125_000, NOW)).toBe('2:05');
    expect(countdownText(NOW + 500, NOW)).toBe('0:01');
    expect(countdownText(NOW - 5_000, NOW)).toBe('0:00');
    expect(countdownText(null, NOW)).toBe('--');
  });

  it.each([
    [10, 10, 10, false, 750],
    [2, 12, 8, true, 0],
    [10, 40, 40, true, 0],
  ])(
    'a %d CNY package with %d points entered deducts %d (valid %s), %d cents to pay',
    (price, entered, points, valid, cash) => {
      const deduction = deductionOf(entered, 10_000, price * 100);
      expect([deduction.points, deduction.valid, deduction.payableCents]).toEqual([
        points,
        valid,
        cash,
      ]);
    },
  );
});

describe('robot settings', () => {
  it('defaults, and the save request: useRobot exactly when Active, counts 0..100', () => {
    const defaults = robotSettingsOf('sn', null);
    expect([
      defaults.aiServiceStatus,
      defaults.useRobot,
      defaults.robotTimeoutTime,
      defaults.switches.useAssistAI,
    ]).toEqual(['Unopened', false, 5, false]);
    expect(robotSettingsOf('sn', { robotServiceId: 'rs' }).useRobot).toBe(true);
    const settings = robotSettingsOf('sn', {
      aiServiceStatus: 'Inactive',
      useRobot: true,
      robotTimeoutTime: '',
      sensitiveWordsCount: 7,
    });
    const request = saveRequestOf(
      { ...settings, counts: { ...settings.counts, sameQuestionCount: 250 }, robotTimeoutTime: '' },
      't',
    );
    expect(request).toMatchObject({
      useRobot: false,
      robotTimeoutTime: 0,
      sensitiveWordsCount: 7,
      sameQuestionCount: 100,
      tenantId: 't',
    });
    expect(saveRequestOf({ ...settings, aiServiceStatus: 'Active' }, 't').useRobot).toBe(true);
  });
});

describe('knowledge', () => {
  const progress = (data: unknown, taskId = 't1') => {
    const p = taskProgressOf(data, taskId);
    return [p.progress, p.failed, p.completed, p.message];
  };
  it.each([
    [
      {
        tasks: [
          { task_id: 't0', progress: 100 },
          { taskId: 't1', percent: 40, status: 'Processing' },
        ],
      },
      [40, false, false, ''],
    ],
    [{ progress_percent: 140 }, [100, false, true, '']],
    [{ percentage: -3, task_status: 'Done' }, [0, false, true, '']],
    [
      { progressPercent: 100, taskStatus: 'rejected', latest_message: '未通過' },
      [100, true, false, '未通過'],
    ],
    [{ progress: 10, status: 'ABORTED', msg: 'm', message: 'n' }, [10, true, false, 'm']],
    [{ progress: 10, completed: true }, [10, false, true, '']],
    [{ progress: 'x' }, [0, false, false, '']],
  ])('progress of %j', (data, expected) => {
    expect(progress(data)).toEqual(expected);
  });

  it('finds the task id at the top or nested', () => {
    expect(submissionTaskIdOf({ taskId: 'a' })).toBe('a');
    expect(submissionTaskIdOf({ data: { task_id: 'b' } })).toBe('b');
    expect(submissionTaskIdOf(null)).toBeNull();
  });

  it('stops polling on a failed task; gives up after 150 polls, waiting 2000 ms between', async () => {
    const waits: number[] = [];
    const wait = async (ms: number) => {
      waits.push(ms);
    };
    const answers: Partial<TaskProgress>[] = [{ progress: 20 }, { progress: 40, failed: true }];
    let polls = 0;
    const end = await followTask(
      async () => ({
        progress: 0,
        status: '',
        failed: false,
        completed: false,
        success: false,
        message: '',
        ...answers[polls++],
      }),
      () => undefined,
      { wait },
    );
    expect([end, polls, waits]).toEqual(['failed', 2, [POLL_INTERVAL_MS]]);

    polls = 0;
    const endless = await followTask(
      async () => {
        polls += 1;
        return {
          progress: 1,
          status: 'Processing',
          failed: false,
          completed: false,
          success: false,
          message: '',
        };
      },
      () => undefined,
      { wait: async () => undefined },
    );
    expect([endless, polls]).toEqual(['unfinished', MAX_POLLS]);
  });

  it('reads assets in either case, with the usage defaults', () => {
    const assets = knowledgeAssetsOf({
      assets: [
        {
          update_at: 5,
          upload_files: [{ file_name: 'a.pdf', size: 1000, access_path: 'p/a.pdf' }, { size: 24 }],
          url_contents: [{ website_url: 'https://x.test' }],
        },
        {
          youtubeContents: [{ youtubeLink: 'https://youtu.be/abc' }],
          plain_text_contents: [{ plain_text: '你好' }],
        },
      ],
    });
    expect(assets.files.map((f) => [f.name, f.accessPath, f.uploadedAt])).toEqual([
      ['a.pdf', 'p/a.pdf', 5],
      ['Unknown', '', 5],
    ]);
    expect(assets.sites).toEqual([{ websiteUrl: 'https://x.test', remark: '' }]);
    expect(assets.videos).toHaveLength(1);
    expect([assets.usedBytes, assets.totalBytes]).toEqual([1030, 41_943_040]);
    expect(knowledgeAssetsOf({ used_bytes: 5, totalBytes: 10 }).usedBytes).toBe(5);
    expect([bytesText(900), bytesText(1536), bytesText(41_943_040)]).toEqual([
      '900 B',
      '1.5 KB',
      '40.0 MB',
    ]);
    expect(usagePercentText(1030, 41_943_040)).toBe('0.00%');
    expect(usagePercentText(1, 3)).toBe('33.33%');
  });

  it.each([
    ['youtu.be/abc', 'https://youtu.be/abc'],
    ['https://youtu.be/', null],
    ['https://www.youtube.com/watch?v=xyz', 'https://www.youtube.com/watch?v=xyz'],
    ['m.youtube.com/shorts/s1', 'https://m.youtube.com/shorts/s1'],
    ['youtube.com/embed/e1', 'https://youtube.com/embed/e1'],
    ['https://www.youtube.com/watch', null],
    ['https://www.youtube.com/channel/c', null],
    ['https://evil.example/watch?v=x', null],
    ['javascript://youtube.com/watch?v=x', null],
    ['   ', null],
  ])('video link %s → %s', (input, expected) => {
    expect(videoLinkOf(input)).toBe(expected);
  });

  it('reads the role prompt under its aliases, with defaults', () => {
    expect(
      promptConfigOf({
        config: {
          rolePersona: 'sales',
          replyTone: 'formal',
          replyLength: 'huge',
          welcomeMessage: 'hi',
          thankYouText: 'ty',
          fallbackReplyText: 'no',
          replyStyle: 's',
          domainTerms: { userTitle: 'u', serviceAlias: 'v' },
        },
      }),
    ).toEqual({
      schemaVersion: 1,
      persona: 'sales',
      background: 'none',
      tone: 'formal',
      contentSize: 'medium',
      greetingText: 'hi',
      thanksText: 'ty',
      noAnswerText: 'no',
      answerStyle: 's',
      domainTerms: { userLabel: 'u', serviceLabel: 'v' },
    });
    expect(promptConfigOf(null).persona).toBe('assistant');
  });

  it('downloads by address first, else Base64 content', () => {
    expect(downloadOf({ redirect_url: 'https://d.test/f', contentBase64: 'eA==' })).toEqual({
      kind: 'url',
      url: 'https://d.test/f',
    });
    expect(downloadOf({ content_base64: 'eA==', file_name: 'a%20b.txt' })).toEqual({
      kind: 'content',
      base64: 'eA==',
      fileName: 'a%20b.txt',
    });
    expect(downloadOf({})).toBeNull();
  });
});
