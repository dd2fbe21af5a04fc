// The service settings of a service number: its configuration and robot settings, each read over
// its defaults, kept per service number (one load at a time each) and saved together.
import { tenantAdminApi } from './tenantNamespace';
import { registerSessionPart } from '@/session/accountSession';

export const SERVICE_SETTINGS_TEXTS = {
  missingServiceNumber: '缺少服务号 ID',
  loadFailed: '载入服务号设置失败',
  saveFailed: '保存服务号设置失败',
} as const;

export const CONFIG_FIELDS = [
  'serviceNumberId',
  'workTime',
  'nonWorkTimeGreetings',
  'firstGreetings',
  'everyGreetings',
  'busyGreetings',
  'queueGreetings',
  'idleTime',
  'idleGreetings',
  'endGreetings',
  'timeoutTime',
  'useWebchat',
  'useSatisfactionSurvey',
  'surveyType',
  'surveyRate',
  'useSatisfactionSurveyNotice',
  'noticeType',
  'noticeEmail',
  'noticeSms',
  'useBusinessCard',
  'ownerAutoStopTime',
  'ownerAutoTransferTime',
  'useGatewayEventTransfer',
  'expireTime',
] as const;

/** The robot record's fields a save sends (aiServiceStatus and robotName are the server's). */
export const ROBOT_FIELDS = [
  'tenantId',
  'serviceNumberId',
  'useRobot',
  'robotServiceId',
  'robotId',
  'robotSubId',
  'alias',
  'robotTimeoutTime',
  'useConsultAI',
  'useAssistAI',
  'useWarning',
  'useSensitiveWordsWarning',
  'useRobotPriorityService',
  'useSensitiveWords',
  'sensitiveWordsCount',
  'sensitiveWordsReplyText',
  'useGreetingQuestion',
  'greetingQuestionText',
  'useHandOverText',
  'handOverText',
  'useHandOverTextReply',
  'handOverTextReplyText',
  'useCumulativeMissCount',
  'cumulativeMissCount',
  'useContinuousMiss',
  'continuousMissCount',
  'useSameQuestion',
  'sameQuestionCount',
  'useSameResponse',
  'sameResponseCount',
  'useVoiceToText',
] as const;

export type ServiceConfig = Record<string, unknown> & {
  serviceNumberId: string;
  noticeType: string[];
  useSatisfactionSurveyNotice: boolean;
};
export type RobotSettings = Record<string, unknown> & { serviceNumberId: string };

export interface ServiceSettings {
  config: ServiceConfig;
  robot: RobotSettings;
}

export function defaultConfig(serviceNumberId: string): ServiceConfig {
  return {
    serviceNumberId,
    workTime: '00:00-23:59',
    nonWorkTimeGreetings: '',
    firstGreetings: '',
    everyGreetings: '',
    busyGreetings: '',
    queueGreetings: '',
    idleTime: 5,
    idleGreetings: '',
    endGreetings: '',
    timeoutTime: 720,
    useWebchat: false,
    useSatisfactionSurvey: false,
    surveyType: 'Default',
    surveyRate: 100,
    useSatisfactionSurveyNotice: false,
    noticeType: [],
    noticeEmail: '',
    noticeSms: '',
    useBusinessCard: false,
    ownerAutoTransferTime: 600,
    useGatewayEventTransfer: false,
  };
}

/** The message text of a greeting question sent as the JSON of a text message. */
export function greetingQuestionTextOf(value: unknown): string {
  if (typeof value !== 'string') return '';
  try {
    const parsed = JSON.parse(value) as {
      content?: { message?: unknown; text?: { message?: unknown } };
    };
    const message = parsed?.content?.message ?? parsed?.content?.text?.message;
    if (typeof message === 'string') return message;
  } catch {
    // plain text
  }
  return value;
}

const present = (record: Record<string, unknown> | null): Record<string, unknown> =>
  Object.fromEntries(
    Object.entries(record ?? {}).filter(([, value]) => value !== null && value !== undefined),
  );

export function settingsOf(
  serviceNumberId: string,
  config: Record<string, unknown> | null,
  robot: Record<string, unknown> | null,
): ServiceSettings {
  const loadedConfig = { ...defaultConfig(serviceNumberId), ...present(config), serviceNumberId };
  if (!Array.isArray(loadedConfig.noticeType)) loadedConfig.noticeType = [];
  const loadedRobot: RobotSettings = { ...present(robot), serviceNumberId };
  if ('greetingQuestionText' in loadedRobot)
    loadedRobot.greetingQuestionText = greetingQuestionTextOf(loadedRobot.greetingQuestionText);
  return { config: loadedConfig as ServiceConfig, robot: loadedRobot };
}

const cache = new Map<string, ServiceSettings>();
const loading = new Map<string, Promise<ServiceSettings>>();

export const cachedServiceSettings = (serviceNumberId: string): ServiceSettings | undefined =>
  cache.get(serviceNumberId);

/** Both records in parallel over their defaults; one load at a time per service number. */
export function loadServiceSettings(serviceNumberId: string): Promise<ServiceSettings> {
  if (!serviceNumberId)
    return Promise.reject(new Error(SERVICE_SETTINGS_TEXTS.missingServiceNumber));
  const running = loading.get(serviceNumberId);
  if (running) return running;
  const api = tenantAdminApi();
  const request = Promise.all([
    api.getServiceNumberConfig(serviceNumberId),
    api.getServiceNumberRobot(serviceNumberId),
  ])
    .then(([config, robot]) => {
      const settings = settingsOf(serviceNumberId, config, robot);
      cache.set(serviceNumberId, settings);
      return settings;
    })
    .catch(() => {
      throw new Error(SERVICE_SETTINGS_TEXTS.loadFailed);
    })
    .finally(() => loading.delete(serviceNumberId));
  loading.set(serviceNumberId, request);
  return request;
}

const pick = (record: Record<string, unknown>, fields: readonly string[]) =>
  Object.fromEntries(
    fields.filter((field) => field in record).map((field) => [field, record[field]]),
  );

export function isDirty(loaded: ServiceSettings, edited: ServiceSettings): boolean {
  return JSON.stringify(loaded) !== JSON.stringify(edited);
}

/**
 * Saves both records in parallel: the configuration's fields (no notice types while the survey
 * notice is off) and the robot's fields as the cache holds them, so an attached robot stays.
 */
export async function saveServiceSettings(
  tenantId: string,
  edited: ServiceSettings,
): Promise<ServiceSettings> {
  const serviceNumberId = edited.config.serviceNumberId;
  if (!serviceNumberId) throw new Error(SERVICE_SETTINGS_TEXTS.missingServiceNumber);
  const config = pick(edited.config, CONFIG_FIELDS) as ServiceConfig;
  if (!config.useSatisfactionSurveyNotice) config.noticeType = [];
  const robot = {
    ...cache.get(serviceNumberId)?.robot,
    ...edited.robot,
    tenantId,
    serviceNumberId,
  };
  const api = tenantAdminApi();
  try {
    const [configSaved] = await Promise.all([
      api.saveServiceNumberConfig(config),
      api.saveServiceNumberRobot(pick(robot, ROBOT_FIELDS)),
    ]);
    if (!configSaved) throw new Error(SERVICE_SETTINGS_TEXTS.saveFailed);
  } catch {
    throw new Error(SERVICE_SETTINGS_TEXTS.saveFailed);
  }
  const saved = { config: { ...edited.config, noticeType: config.noticeType }, robot };
  cache.set(serviceNumberId, saved);
  return saved;
}

/** A robot record saved by the robot tab replaces the cached one, so a later save keeps it. */
export function rememberRobotSettings(serviceNumberId: string, robot: RobotSettings): void {
  const cached = cache.get(serviceNumberId);
  if (cached) cache.set(serviceNumberId, { ...cached, robot: { ...robot, serviceNumberId } });
}

function forgetServiceSettings(): void {
  cache.clear();
  loading.clear();
}

registerSessionPart({ name: 'service settings', ends: ['sign-out'], drop: forgetServiceSettings });

export const resetServiceSettingsForTests = forgetServiceSettings;
