// The robot tab's records read tolerantly: the robot settings over their defaults, my robots and
// their card state, knowledge assets (camelCase or snake_case), processing tasks and the role
// prompt.
import { numberOrNull, recordOf, textOf, textOrNull, type Json } from '../quota/quotaRecords';

export type AiServiceStatus = 'Active' | 'Inactive' | 'Unopened';

export const ROBOT_SWITCHES = [
  'useConsultAI',
  'useAssistAI',
  'useWarning',
  'useSensitiveWordsWarning',
  'useRobotPriorityService',
  'useSensitiveWords',
  'useGreetingQuestion',
  'useHandOverText',
  'useHandOverTextReply',
  'useCumulativeMissCount',
  'useContinuousMiss',
  'useSameQuestion',
  'useSameResponse',
  'useVoiceToText',
] as const;

export const ROBOT_COUNTS = [
  'sensitiveWordsCount',
  'cumulativeMissCount',
  'continuousMissCount',
  'sameQuestionCount',
  'sameResponseCount',
] as const;

export const ROBOT_TEXTS = [
  'sensitiveWordsReplyText',
  'greetingQuestionText',
  'handOverText',
  'handOverTextReplyText',
] as const;

export interface RobotSettings {
  serviceNumberId: string;
  tenantId: string | null;
  aiServiceStatus: AiServiceStatus;
  useRobot: boolean;
  robotServiceId: string;
  robotId: string;
  robotSubId: string;
  robotName: string;
  alias: string;
  robotTimeoutTime: number | '';
  switches: Record<(typeof ROBOT_SWITCHES)[number], boolean>;
  counts: Record<(typeof ROBOT_COUNTS)[number], number | ''>;
  texts: Record<(typeof ROBOT_TEXTS)[number], string>;
  expireTime: number | null;
  robotStatus: string | null;
}

export function aiStatusOf(value: unknown): AiServiceStatus {
  return value === 'Active' || value === 'Inactive' ? value : 'Unopened';
}

export function robotSettingsOf(serviceNumberId: string, raw: Json | null): RobotSettings {
  const record = raw ?? {};
  const robotServiceId = textOf(record.robotServiceId);
  const timeout = numberOrNull(record.robotTimeoutTime);
  return {
    serviceNumberId,
    tenantId: textOrNull(record.tenantId),
    aiServiceStatus: aiStatusOf(record.aiServiceStatus),
    useRobot: typeof record.useRobot === 'boolean' ? record.useRobot : !!robotServiceId,
    robotServiceId,
    robotId: textOf(record.robotId),
    robotSubId: textOf(record.robotSubId),
    robotName: textOf(record.robotName),
    alias: textOf(record.alias),
    robotTimeoutTime: timeout ?? 5,
    switches: Object.fromEntries(
      ROBOT_SWITCHES.map((name) => [name, record[name] === true]),
    ) as RobotSettings['switches'],
    counts: Object.fromEntries(
      ROBOT_COUNTS.map((name) => [name, numberOrNull(record[name]) ?? 0]),
    ) as RobotSettings['counts'],
    texts: Object.fromEntries(
      ROBOT_TEXTS.map((name) => [name, textOf(record[name])]),
    ) as RobotSettings['texts'],
    expireTime: numberOrNull(record.expireTime),
    robotStatus: textOrNull(record.status),
  };
}

const clampCount = (value: number | '') =>
  Math.min(100, Math.max(0, Math.floor(Number(value) || 0)));

/** The save request: useRobot exactly when the AI service is Active; counts 0..100. */
export function saveRequestOf(settings: RobotSettings, tenantId: string): Json {
  return {
    tenantId,
    serviceNumberId: settings.serviceNumberId,
    useRobot: settings.aiServiceStatus === 'Active',
    robotServiceId: settings.robotServiceId,
    robotId: settings.robotId,
    robotSubId: settings.robotSubId,
    alias: settings.alias,
    robotTimeoutTime: Number(settings.robotTimeoutTime) || 0,
    ...settings.switches,
    ...Object.fromEntries(ROBOT_COUNTS.map((name) => [name, clampCount(settings.counts[name])])),
    ...settings.texts,
  };
}

export interface MyRobotOrder {
  paymentStatus: string | null;
  needPay: boolean;
  latest: {
    orderId: string | null;
    status: string | null;
    pricingCode: string | null;
    payUrl: string | null;
    reserveTimeoutSeconds: number | null;
    payStartTime: number | null;
    payExpireTime: number | null;
  } | null;
  current: {
    orderId: string | null;
    pricingCode: string | null;
    pricingDurationDays: number | null;
    pricingPriceCny: number | null;
    paidTime: number | null;
  } | null;
}

export interface MyRobot {
  id: string;
  robotId: string;
  robotServiceId: string;
  name: string;
  identityType: string | null;
  status: string | null;
  trial: boolean;
  expireTime: number | null;
  order: MyRobotOrder;
  binding: { status: string | null; id: string | null; name: string | null } | null;
}

export function myRobotOf(raw: unknown): MyRobot {
  const robot = recordOf(raw);
  const order = recordOf(robot.order);
  const latest = order.latest && typeof order.latest === 'object' ? recordOf(order.latest) : null;
  const current =
    order.current && typeof order.current === 'object' ? recordOf(order.current) : null;
  const binding =
    robot.bindingServiceNumber && typeof robot.bindingServiceNumber === 'object'
      ? recordOf(robot.bindingServiceNumber)
      : null;
  return {
    id: textOf(robot.id),
    robotId: textOf(robot.robotId),
    robotServiceId: textOf(robot.robotServiceId),
    name: textOf(robot.name),
    identityType: textOrNull(robot.identityType),
    status: textOrNull(robot.status),
    trial: robot.trial === true,
    expireTime: numberOrNull(robot.expireTime),
    order: {
      paymentStatus: textOrNull(order.paymentStatus),
      needPay: order.needPay === true,
      latest: latest && {
        orderId: textOrNull(latest.orderId),
        status: textOrNull(latest.status),
        pricingCode: textOrNull(latest.pricingCode),
        payUrl: textOrNull(latest.payUrl),
        reserveTimeoutSeconds: numberOrNull(latest.reserveTimeoutSeconds),
        payStartTime: numberOrNull(latest.payStartTime),
        payExpireTime: numberOrNull(latest.payExpireTime),
      },
      current: current && {
        orderId: textOrNull(current.orderId),
        pricingCode: textOrNull(current.pricingCode),
        pricingDurationDays: numberOrNull(current.pricingDurationDays),
        pricingPriceCny: numberOrNull(current.pricingPriceCny),
        paidTime: numberOrNull(current.paidTime),
      },
    },
    binding: binding && {
      status: textOrNull(binding.status),
      id: textOrNull(binding.id),
      name: textOrNull(binding.name),
    },
  };
}

export type RobotCardState =
  'current' | 'invalid' | 'pending' | 'expired' | 'occupied' | 'available';

const lower = (value: string | null) => (value ?? '').trim().toLowerCase();
const matches = (value: string | null, pattern: RegExp) => pattern.test(lower(value));
const UNPAID = /^(unpaid|pending|created)$/;
const CLOSED_ORDER = /^(failed|canceled|cancelled|expired|closed|replaced)$/;

export function robotPaymentDeadline(robot: MyRobot): number | null {
  const latest = robot.order.latest;
  if (!latest) return null;
  if (latest.payExpireTime !== null) return latest.payExpireTime;
  if (latest.payStartTime !== null && latest.reserveTimeoutSeconds !== null)
    return latest.payStartTime + latest.reserveTimeoutSeconds * 1000;
  return null;
}

export function hasUnpaidOrder(robot: MyRobot): boolean {
  return (
    robot.order.needPay ||
    UNPAID.test(lower(robot.order.paymentStatus)) ||
    UNPAID.test(lower(robot.order.latest?.status ?? null)) ||
    UNPAID.test(lower(robot.status))
  );
}

/** Whether a pending robot's order can still be paid. */
export function robotOrderPayable(robot: MyRobot, now: number): boolean {
  const deadline = robotPaymentDeadline(robot);
  if (deadline !== null && deadline <= now) return false;
  return !CLOSED_ORDER.test(lower(robot.order.latest?.status ?? null));
}

/** First match wins: current, invalid, pending, expired, occupied, available. */
export function robotCardStateOf(
  robot: MyRobot,
  settings: Pick<RobotSettings, 'robotId' | 'useRobot' | 'serviceNumberId'>,
  now: number,
): RobotCardState {
  if (robot.robotId && robot.robotId === settings.robotId && settings.useRobot) return 'current';
  if (!robot.robotServiceId) return 'invalid';
  if (hasUnpaidOrder(robot)) return robotOrderPayable(robot, now) ? 'pending' : 'expired';
  if (
    (robot.expireTime !== null && robot.expireTime <= now) ||
    matches(robot.status, /expired|disabled|inactive|stop|deleted|suspend/)
  )
    return 'expired';
  const binding = robot.binding;
  if (
    (binding?.id && binding.id !== settings.serviceNumberId) ||
    matches(binding?.status ?? null, /occupied|bound|using|used|linked/) ||
    matches(robot.status, /bound|occupied|used|using|linked/)
  )
    return 'occupied';
  return 'available';
}

/** The countdown of a pending payment: m:ss, "0:00" once passed. */
export function countdownText(deadline: number | null, now: number): string {
  if (deadline === null) return '--';
  const seconds = Math.max(0, Math.ceil((deadline - now) / 1000));
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`;
}

// ---- knowledge

const first = (record: Json, ...names: string[]): unknown => {
  for (const name of names)
    if (record[name] !== undefined && record[name] !== null) return record[name];
  return undefined;
};
const listOf = (record: Json, ...names: string[]): Json[] => {
  const value = first(record, ...names);
  return Array.isArray(value) ? value.map(recordOf) : [];
};

export interface KnowledgeFile {
  id: string;
  fileId: string;
  name: string;
  size: number;
  accessPath: string;
  accessUrl: string;
  uploadedAt: number | string | null;
}

export interface KnowledgeAssets {
  files: KnowledgeFile[];
  sites: { websiteUrl: string; remark: string }[];
  videos: { youtubeLink: string; remark: string }[];
  texts: { plainText: string; remark: string }[];
  usedBytes: number;
  totalBytes: number;
}

export const DEFAULT_TOTAL_BYTES = 41_943_040;

const utf8Size = (text: string) => new TextEncoder().encode(text).length;

export function knowledgeAssetsOf(data: unknown): KnowledgeAssets {
  const record = recordOf(data);
  const assets = listOf(record, 'assets');
  const files: KnowledgeFile[] = [];
  const sites: KnowledgeAssets['sites'] = [];
  const videos: KnowledgeAssets['videos'] = [];
  const texts: KnowledgeAssets['texts'] = [];
  for (const asset of assets) {
    const uploadedAt = first(asset, 'updateAt', 'update_at', 'createAt', 'create_at');
    for (const file of listOf(asset, 'uploadFiles', 'upload_files')) {
      files.push({
        id: textOf(file.id),
        fileId: textOf(first(file, 'fileId', 'file_id')),
        name: textOf(first(file, 'name', 'fileName', 'file_name')) || 'Unknown',
        size: numberOrNull(file.size) ?? 0,
        accessPath: textOf(first(file, 'accessPath', 'access_path')),
        accessUrl: textOf(first(file, 'accessUrl', 'access_url')),
        uploadedAt:
          typeof uploadedAt === 'number' || typeof uploadedAt === 'string' ? uploadedAt : null,
      });
    }
    for (const site of listOf(asset, 'urlContents', 'url_contents'))
      sites.push({
        websiteUrl: textOf(first(site, 'websiteUrl', 'website_url')),
        remark: textOf(site.remark),
      });
    for (const video of listOf(asset, 'youtubeContents', 'youtube_contents'))
      videos.push({
        youtubeLink: textOf(first(video, 'youtubeLink', 'youtube_link')),
        remark: textOf(video.remark),
      });
    for (const text of listOf(asset, 'plainTextContents', 'plain_text_contents'))
      texts.push({
        plainText: textOf(first(text, 'plainText', 'plain_text')),
        remark: textOf(text.remark),
      });
  }
  const counted =
    files.reduce((sum, file) => sum + file.size, 0) +
    texts.reduce((sum, text) => sum + utf8Size(text.plainText), 0);
  return {
    files,
    sites,
    videos,
    texts,
    usedBytes: numberOrNull(first(record, 'usedBytes', 'used_bytes')) ?? counted,
    totalBytes: numberOrNull(first(record, 'totalBytes', 'total_bytes')) ?? DEFAULT_TOTAL_BYTES,
  };
}

export function bytesText(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
}

export const usagePercentText = (used: number, total: number): string =>
  `${total > 0 ? ((used / total) * 100).toFixed(2) : '0.00'}%`;

export interface TaskProgress {
  progress: number;
  status: string;
  failed: boolean;
  completed: boolean;
  success: boolean;
  message: string;
}

const FAILED = /^(failed|error|errored|rejected|aborted)$/i;
const DONE = /^(completed|success|succeeded|done|finished)$/i;

/** The task's entry in data.tasks (by taskId or task_id), else data itself. */
export function taskProgressOf(data: unknown, taskId: string): TaskProgress {
  const record = recordOf(data);
  const tasks = Array.isArray(record.tasks) ? record.tasks.map(recordOf) : [];
  const task = tasks.find((t) => textOf(first(t, 'taskId', 'task_id')) === taskId) ?? record;
  const raw = numberOrNull(
    first(task, 'progress', 'percent', 'percentage', 'progressPercent', 'progress_percent'),
  );
  const progress = Math.min(100, Math.max(0, raw ?? 0));
  const status = textOf(first(task, 'status', 'taskStatus', 'task_status'));
  const failed = FAILED.test(status.trim());
  const completed =
    !failed && (task.completed === true || progress >= 100 || DONE.test(status.trim()));
  return {
    progress,
    status,
    failed,
    completed,
    success: task.success === true || (completed && !failed),
    message: textOf(first(task, 'msg', 'message', 'latest_message', 'latestMessage')),
  };
}

/** The task id of a submission: data.taskId / task_id, or nested in data.data. */
export function submissionTaskIdOf(data: unknown): string | null {
  const record = recordOf(data);
  const nested = recordOf(record.data);
  return textOrNull(first(record, 'taskId', 'task_id') ?? first(nested, 'taskId', 'task_id'));
}

/** Video-link hosts: short links need a path; main, www and mobile hosts a watch, shorts or embed path. */
export const VIDEO_SHORT_HOSTS = ['youtu.be'];
export const VIDEO_MAIN_HOSTS = ['youtube.com', 'www.youtube.com', 'm.youtube.com'];

/** The accepted video link (https:// added when no scheme), else null. */
export function videoLinkOf(input: string): string | null {
  const trimmed = input.trim();
  if (!trimmed) return null;
  const withScheme = /^[a-z][a-z0-9+.-]*:\/\//i.test(trimmed) ? trimmed : `https://${trimmed}`;
  let url: URL;
  try {
    url = new URL(withScheme);
  } catch {
    return null;
  }
  if (url.protocol !== 'https:' && url.protocol !== 'http:') return null;
  const host = url.hostname.toLowerCase();
  if (VIDEO_SHORT_HOSTS.includes(host)) return url.pathname.length > 1 ? url.href : null;
  if (!VIDEO_MAIN_HOSTS.includes(host)) return null;
  if (url.pathname === '/watch' && url.searchParams.get('v')) return url.href;
  if (/^\/(shorts|embed)\/[^/]+/.test(url.pathname)) return url.href;
  return null;
}

export const isWebLink = (input: string): boolean => {
  try {
    const url = new URL(input.trim());
    return url.protocol === 'http:' || url.protocol === 'https:';
  } catch {
    return false;
  }
};

export interface PromptConfig {
  schemaVersion: number;
  persona: string;
  background: string;
  tone: string;
  contentSize: string;
  greetingText: string;
  thanksText: string;
  noAnswerText: string;
  answerStyle: string;
  domainTerms: { userLabel: string; serviceLabel: string };
}

export const PROMPT_OPTIONS = {
  persona: ['assistant', 'sales', 'support'],
  background: ['none', 'company', 'product'],
  tone: ['friendly', 'formal', 'neutral'],
  contentSize: ['short', 'medium', 'long'],
} as const;

const option = (value: unknown, options: readonly string[], fallback: string) =>
  typeof value === 'string' && options.includes(value) ? value : fallback;

export function promptConfigOf(data: unknown): PromptConfig {
  const outer = recordOf(data);
  const config = recordOf(first(outer, 'promptConfig', 'config') ?? outer);
  const terms = recordOf(first(config, 'domainTerms'));
  return {
    schemaVersion: numberOrNull(config.schemaVersion) ?? 1,
    persona: option(
      first(config, 'persona', 'rolePersona', 'robotPersona'),
      PROMPT_OPTIONS.persona,
      'assistant',
    ),
    background: option(
      first(config, 'background', 'chatBackground'),
      PROMPT_OPTIONS.background,
      'none',
    ),
    tone: option(first(config, 'tone', 'replyTone'), PROMPT_OPTIONS.tone, 'friendly'),
    contentSize: option(
      first(config, 'contentSize', 'replyLength'),
      PROMPT_OPTIONS.contentSize,
      'medium',
    ),
    greetingText: textOf(first(config, 'greetingText', 'welcomeMessage')),
    thanksText: textOf(first(config, 'thanksText', 'thankYouText', 'thanksMessage')),
    noAnswerText: textOf(first(config, 'noAnswerText', 'fallbackReplyText', 'noAnswerMessage')),
    answerStyle: textOf(first(config, 'answerStyle', 'replyStyle')),
    domainTerms: {
      userLabel: textOf(first(terms, 'userLabel', 'userTitle', 'userAlias')),
      serviceLabel: textOf(first(terms, 'serviceLabel', 'serviceTitle', 'serviceAlias')),
    },
  };
}

export const savedPromptOf = (config: PromptConfig): PromptConfig => ({
  ...config,
  schemaVersion: 1,
});

/** The download answer: an address to open, Base64 content to save, or nothing. */
export function downloadOf(
  data: unknown,
):
  | { kind: 'url'; url: string }
  | { kind: 'content'; base64: string; fileName: string | null }
  | null {
  const record = recordOf(data);
  const url = textOf(
    first(
      record,
      'accessUrl',
      'access_url',
      'url',
      'downloadUrl',
      'download_url',
      'redirectUrl',
      'redirect_url',
    ),
  );
  if (url) return { kind: 'url', url };
  const base64 = textOf(first(record, 'contentBase64', 'content_base64'));
  if (base64)
    return {
      kind: 'content',
      base64,
      fileName: textOrNull(first(record, 'fileName', 'file_name', 'filename')),
    };
  return null;
}
