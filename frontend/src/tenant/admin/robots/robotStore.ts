// The robot tab's state: the robot settings per service number (kept for the page's life), the
// automatic AI-service opening remembered per service number, and the tenant's robots.
import { create } from 'zustand';
import { createLogger } from '@/lib/logger';
import { registerSessionPart, SCOPE_ENDS } from '@/session/accountSession';
import { tenantAdminApi } from '../tenantNamespace';
import { loadServiceSettings, rememberRobotSettings } from '../serviceSettings';
import { textOrNull, type Json } from '../quota/quotaRecords';
import {
  robotSettingsOf,
  saveRequestOf,
  type AiServiceStatus,
  type MyRobot,
  type RobotSettings,
} from './robotRecords';

const log = createLogger('robots');

export const ROBOT_TEXTS = {
  missingStatus: 'AI 服務狀態回應缺少 status',
  activityFailed: '讀取 AI 服務輔助狀態失敗',
  reloadAfterOpenFailed: 'AI 服務開通後重新載入完整資料失敗',
  openFailed: 'AI 服務狀態設定失敗',
  saveFailed: '保存服务号设置失败',
} as const;

interface RobotState {
  settings: Record<string, RobotSettings>;
  robots: MyRobot[];
  trialUsed: boolean;
  loadSettings(serviceNumberId: string): Promise<RobotSettings>;
  /** Opens the AI service once per service number for the page's life, when it is Unopened. */
  openOnView(serviceNumberId: string): Promise<AiServiceStatus | null>;
  openAiService(serviceNumberId: string): Promise<AiServiceStatus>;
  save(settings: RobotSettings, tenantId: string): Promise<RobotSettings>;
  attach(settings: RobotSettings, robot: MyRobot, tenantId: string): Promise<RobotSettings>;
  unbind(settings: RobotSettings, tenantId: string): Promise<RobotSettings>;
  loadRobots(): Promise<void>;
}

const openedOnView = new Set<string>();
/** Bumped by the session's drop: what a load from before finds then is not kept. */
let generation = 0;

async function withActivity(settings: RobotSettings): Promise<RobotSettings> {
  if (!settings.robotId) return settings;
  try {
    const activity = await tenantAdminApi().getMyRobotActive(settings.robotId);
    return { ...settings, expireTime: activity.expireTime, robotStatus: activity.status };
  } catch (error) {
    log.warn(ROBOT_TEXTS.activityFailed, error);
    return settings;
  }
}

export const useRobotStore = create<RobotState>()((set, get) => {
  const keep = (settings: RobotSettings, since: number) => {
    if (since !== generation) return;
    set((state) => ({ settings: { ...state.settings, [settings.serviceNumberId]: settings } }));
  };

  return {
    settings: {},
    robots: [],
    trialUsed: false,

    async loadSettings(serviceNumberId) {
      const since = generation;
      const loaded = await loadServiceSettings(serviceNumberId);
      const settings = await withActivity(robotSettingsOf(serviceNumberId, loaded.robot));
      keep(settings, since);
      return settings;
    },

    async openOnView(serviceNumberId) {
      const settings = get().settings[serviceNumberId];
      if (!settings || settings.aiServiceStatus !== 'Unopened' || openedOnView.has(serviceNumberId))
        return null;
      openedOnView.add(serviceNumberId);
      return get().openAiService(serviceNumberId);
    },

    async openAiService(serviceNumberId) {
      const since = generation;
      const answer: Json = await tenantAdminApi().setServiceNumberAiServiceStatus(serviceNumberId);
      const status = textOrNull(answer.status);
      if (!status) throw new Error(ROBOT_TEXTS.missingStatus);
      let settings = get().settings[serviceNumberId] ?? robotSettingsOf(serviceNumberId, null);
      try {
        settings = await get().loadSettings(serviceNumberId);
      } catch (error) {
        log.warn(ROBOT_TEXTS.reloadAfterOpenFailed, error);
      }
      const robotId = textOrNull(answer.robotId);
      const merged: RobotSettings = {
        ...settings,
        aiServiceStatus: status === 'Active' || status === 'Inactive' ? status : 'Unopened',
        useRobot: status === 'Active',
        robotId: robotId ?? settings.robotId,
        switches:
          typeof answer.useRobotPriorityService === 'boolean'
            ? { ...settings.switches, useRobotPriorityService: answer.useRobotPriorityService }
            : settings.switches,
      };
      keep(merged, since);
      return merged.aiServiceStatus;
    },

    async save(settings, tenantId) {
      const since = generation;
      const request = saveRequestOf(settings, tenantId);
      try {
        await tenantAdminApi().saveServiceNumberRobot(request);
      } catch (error) {
        throw error instanceof Error && error.message ? error : new Error(ROBOT_TEXTS.saveFailed);
      }
      const saved = { ...settings, tenantId };
      keep(saved, since);
      rememberRobotSettings(settings.serviceNumberId, {
        ...request,
        serviceNumberId: settings.serviceNumberId,
        robotName: saved.robotName,
        aiServiceStatus: saved.aiServiceStatus,
      });
      return saved;
    },

    async attach(settings, robot, tenantId) {
      const attached = await withActivity({
        ...settings,
        robotName: robot.name,
        useRobot: true,
        robotServiceId: robot.robotServiceId,
        robotId: robot.robotId,
        robotSubId: robot.id,
      });
      const saved = await get().save(attached, tenantId);
      set((state) => ({
        robots: state.robots.map((entry) =>
          entry.id === robot.id
            ? { ...entry, binding: { status: 'Bound', id: settings.serviceNumberId, name: null } }
            : entry,
        ),
      }));
      return saved;
    },

    unbind(settings, tenantId) {
      return get().save(
        {
          ...settings,
          robotName: '',
          robotServiceId: '',
          robotId: '',
          robotSubId: '',
          useRobot: false,
          expireTime: null,
          robotStatus: null,
        },
        tenantId,
      );
    },

    async loadRobots() {
      const since = generation;
      try {
        const page = await tenantAdminApi().listMyRobots();
        if (since === generation) set({ robots: page.items, trialUsed: page.trialUsed });
      } catch (error) {
        log.warn('robot list load failed', error);
        set({ robots: [] });
      }
    },
  };
});

function forgetRobots(): void {
  generation += 1;
  openedOnView.clear();
  useRobotStore.setState({ settings: {}, robots: [], trialUsed: false });
}

registerSessionPart({ name: 'robots', ends: SCOPE_ENDS, drop: forgetRobots });

export const resetRobotStoreForTests = forgetRobots;
