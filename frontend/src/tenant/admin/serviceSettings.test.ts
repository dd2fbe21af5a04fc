// Service settings against the in-process dev platform: defaults, one load per service number,
// the dirty check and the parallel save.
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { initializeDataClient } from '@/api/dataClient';
import { installAuth } from '@/auth/authStartup';
import { restartPage, signInWithOtp, withDevPlatform } from '@/auth/testSupport';
import { initDatabase } from '@/db/dbLayer';
import { control, installPlatformShell, platformFetch, requestsOf } from '@/test/devPlatformShell';
import {
  isDirty,
  loadServiceSettings,
  resetServiceSettingsForTests,
  saveServiceSettings,
} from './serviceSettings';

const devPlatform = withDevPlatform();
const realFetch = globalThis.fetch;
const SN = 'sn-demo-boss';

beforeEach(async () => {
  restartPage();
  resetServiceSettingsForTests();
  const platform = devPlatform();
  vi.stubGlobal('fetch', platformFetch(platform, realFetch));
  await installPlatformShell(platform);
  installAuth();
  await initDatabase();
  await initializeDataClient({ dataMode: 'real' });
  await signInWithOtp();
  await control(platform, 'requests', 'DELETE');
}, 30000);

describe('service settings', () => {
  it('loads once per service number over the defaults; an untouched copy is not dirty', async () => {
    const [first, second] = await Promise.all([loadServiceSettings(SN), loadServiceSettings(SN)]);
    expect(second).toBe(first);
    expect(first.config).toMatchObject({
      timeoutTime: 720,
      ownerAutoTransferTime: 600,
      workTime: '00:00-23:59',
      idleTime: 5,
      surveyType: 'Default',
      surveyRate: 100,
      noticeType: [],
    });
    expect(await requestsOf(devPlatform(), 'ServiceNumberConfigItem')).toHaveLength(1);
    expect(await requestsOf(devPlatform(), 'ServiceNumberRobotItem')).toHaveLength(1);
    expect(isDirty(first, structuredClone(first))).toBe(false);
    await expect(loadServiceSettings('')).rejects.toThrow('缺少服务号 ID');
  });

  it('saves both records; notice types only while the notice is on; the robot attached stays', async () => {
    const loaded = await loadServiceSettings(SN);
    loaded.robot.robotId = 'robot-attached';
    const edited = structuredClone(loaded);
    edited.config.workTime = '09:00-18:00';
    edited.config.noticeType = ['Email'];
    edited.config.useSatisfactionSurveyNotice = false;
    expect(isDirty(loaded, edited)).toBe(true);
    await saveServiceSettings('tenant-demo', edited);
    const [config] = await requestsOf(devPlatform(), 'SaveServiceNumberConfig');
    const [robot] = await requestsOf(devPlatform(), 'SaveServiceNumberRobot');
    expect(config.variables).toMatchObject({
      request: { serviceNumberId: SN, workTime: '09:00-18:00', noticeType: [] },
    });
    expect(robot.variables).toMatchObject({
      request: { serviceNumberId: SN, tenantId: 'tenant-demo', robotId: 'robot-attached' },
    });
    resetServiceSettingsForTests();
    const reloaded = await loadServiceSettings(SN);
    expect(reloaded.config.workTime).toBe('09:00-18:00');
    expect(reloaded.robot.robotId).toBe('robot-attached');
  });
});
