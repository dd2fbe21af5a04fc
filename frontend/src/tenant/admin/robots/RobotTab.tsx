// The "robot" tab: the boss service number's robot settings and AI service, the tenant's
// robots, buying and renewing robots with the payment page inside the tab, a robot's package
// history and the attached robot's knowledge.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { createLogger } from '@/lib/logger';
import { useTenantStore } from '../../tenantStore';
import { adminScopeOf } from '../serviceNumber';
import { tenantAdminApi } from '../tenantNamespace';
import { PaymentFrameDialog } from '../quota/PaymentFrameDialog';
import type { Json, PricingPackage } from '../quota/quotaRecords';
import { RobotKnowledge } from './RobotKnowledge';
import { RobotList } from './RobotList';
import { RobotOrders } from './RobotOrders';
import { RobotPurchase } from './RobotPurchase';
import { RobotSettingsView } from './RobotSettingsView';
import {
  ROBOT_PURCHASE_TEXTS,
  buyRobot,
  eligiblePackages,
  payPendingRobot,
  type RobotOrderOutcome,
} from './robotPurchase';
import { hasUnpaidOrder, robotCardStateOf, robotSettingsOf, type MyRobot } from './robotRecords';
import { ROBOT_TEXTS, useRobotStore } from './robotStore';

const log = createLogger('robot-tab');

type View = 'settings' | 'changeRobot' | 'purchaseRobot' | 'packages' | 'config';

const messageOf = (error: unknown, fallback: string) =>
  error instanceof Error && error.message ? error.message : fallback;

export function RobotTab() {
  const { t } = useTranslation('tenant');
  const context = useTenantStore((state) => state.context);
  const scope = useMemo(() => adminScopeOf(context), [context]);
  const serviceNumberId = scope?.profile.id ?? '';
  const tenantId = scope?.tenantId ?? '';
  const stored = useRobotStore((state) => state.settings[serviceNumberId]);
  const robots = useRobotStore((state) => state.robots);
  const trialUsed = useRobotStore((state) => state.trialUsed);
  const settings = stored ?? robotSettingsOf(serviceNumberId, null);
  const [view, setView] = useState<View>('settings');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [packages, setPackages] = useState<PricingPackage[]>([]);
  const [dirvoBalance, setDirvoBalance] = useState(0);
  const [renew, setRenew] = useState<MyRobot | null>(null);
  const [orders, setOrders] = useState<Json[]>([]);
  const [payment, setPayment] = useState<{ orderId: string; payUrl: string } | null>(null);
  const [formKey, setFormKey] = useState(0);

  const openAi = useCallback(
    async (work: () => Promise<unknown>) => {
      try {
        const status = await work();
        if (status === null) return;
        toast.success(
          status === 'Active' ? t('adminRobots.ai.opened') : t('adminRobots.ai.updated'),
        );
        setFormKey((key) => key + 1);
      } catch (failure) {
        toast.error(messageOf(failure, ROBOT_TEXTS.openFailed));
      }
    },
    [t],
  );

  useEffect(() => {
    if (!serviceNumberId) return;
    const store = useRobotStore.getState();
    store
      .loadSettings(serviceNumberId)
      .then(() => {
        setFormKey((key) => key + 1);
        return openAi(() => useRobotStore.getState().openOnView(serviceNumberId));
      })
      .catch((failure: unknown) => setError(messageOf(failure, ROBOT_TEXTS.saveFailed)));
    void store.loadRobots();
  }, [serviceNumberId, openAi]);

  const run = async (work: () => Promise<void>, fallback = '') => {
    setBusy(true);
    setError(null);
    try {
      await work();
    } catch (failure) {
      setError(messageOf(failure, fallback));
    } finally {
      setBusy(false);
    }
  };

  const showPayment = (outcome: RobotOrderOutcome) => {
    if (outcome.kind === 'pay') setPayment({ orderId: outcome.orderId, payUrl: outcome.payUrl });
    else {
      void useRobotStore.getState().loadRobots();
      setView('changeRobot');
    }
  };

  const startPurchase = (robot: MyRobot | null) =>
    void run(async () => {
      const api = tenantAdminApi();
      const [found, balance] = await Promise.all([
        api.listPricingPackages('AI_LIMIT'),
        api.getCurrentLumoPoint(),
      ]);
      setPackages(eligiblePackages(found, trialUsed));
      setDirvoBalance(balance.dirvoPoint ?? balance.currentLumoPoint);
      setRenew(robot);
      setView('purchaseRobot');
    });

  const showHistory = (robot: MyRobot | null) =>
    void run(async () => {
      const robotId =
        robot?.robotId ||
        robots.find(
          (r) => r.robotServiceId === settings.robotServiceId || r.id === settings.robotSubId,
        )?.robotId ||
        settings.robotId;
      if (!robotId) throw new Error(ROBOT_PURCHASE_TEXTS.historyIncomplete);
      const api = tenantAdminApi();
      await api
        .getMyRobotActive(robotId)
        .catch((failure: unknown) => log.warn(ROBOT_TEXTS.activityFailed, failure));
      const page = await api.listTenantOrders({ pageIndex: 0, bizId: robotId });
      setOrders(page.items);
      setView('packages');
    });

  if (!scope) return <p role="status">{t('admin.noServiceNumber')}</p>;

  const robotScope = {
    robotId: settings.robotId,
    robotServiceId: settings.robotServiceId,
    serviceNumberId,
  };

  return (
    <div className="robot-tab flex flex-col gap-3 p-4">
      <h2>{t('adminRobots.title')}</h2>
      {error && <p role="alert">{error}</p>}
      {view === 'settings' && (
        <RobotSettingsView
          key={formKey}
          settings={settings}
          identityType={
            robots.find(
              (robot) => robot.robotId === settings.robotId || robot.id === settings.robotId,
            )?.identityType ?? null
          }
          busy={busy}
          onOpenAi={() =>
            void openAi(() => useRobotStore.getState().openAiService(serviceNumberId))
          }
          onSave={(edited) =>
            void run(async () => {
              await useRobotStore.getState().save(edited, tenantId);
              toast.success(t('adminRobots.saved'));
            })
          }
          onConfigure={() => setView('config')}
          onChange={() => setView('changeRobot')}
          onPackages={() => showHistory(null)}
          onUnbind={() =>
            void run(async () => {
              await useRobotStore.getState().unbind(settings, tenantId);
              setFormKey((key) => key + 1);
            })
          }
        />
      )}
      {view === 'changeRobot' && (
        <RobotList
          robots={robots}
          settings={settings}
          busy={busy}
          onBack={() => setView('settings')}
          onBuy={() => startPurchase(null)}
          onRenew={(robot) => startPurchase(robot)}
          onHistory={(robot) => showHistory(robot)}
          onAttach={(robot) =>
            void run(async () => {
              if (robotCardStateOf(robot, settings, Date.now()) !== 'available') return;
              await useRobotStore.getState().attach(settings, robot, tenantId);
              setFormKey((key) => key + 1);
              setView('settings');
            })
          }
          onRename={(robot, name) =>
            void run(async () => {
              const trimmed = name.trim();
              if (!trimmed) throw new Error(ROBOT_PURCHASE_TEXTS.renameRequired);
              await tenantAdminApi().updateMyRobot({ id: robot.id, name: trimmed });
              if (robot.robotId && robot.robotId === settings.robotId)
                useRobotStore.setState((state) => ({
                  settings: {
                    ...state.settings,
                    [serviceNumberId]: { ...settings, robotName: trimmed },
                  },
                }));
              await useRobotStore.getState().loadRobots();
            })
          }
          onDelete={(robot) =>
            void run(async () => {
              if (!hasUnpaidOrder(robot)) throw new Error(ROBOT_PURCHASE_TEXTS.deleteOnlyPending);
              await tenantAdminApi().deleteMyRobot(robot.id);
              await useRobotStore.getState().loadRobots();
            })
          }
          onPay={(robot) =>
            void run(async () => showPayment(await payPendingRobot(robot, Date.now())))
          }
        />
      )}
      {view === 'purchaseRobot' && (
        <RobotPurchase
          packages={packages}
          renew={renew}
          dirvoBalance={dirvoBalance}
          busy={busy}
          onBack={() => setView('changeRobot')}
          onOrder={(pkg, name, pointsText) =>
            void run(async () =>
              showPayment(await buyRobot({ pkg, name, pointsText, dirvoBalance, renew })),
            )
          }
        />
      )}
      {view === 'packages' && <RobotOrders orders={orders} onBack={() => setView('settings')} />}
      {view === 'config' && settings.robotId && (
        <RobotKnowledge scope={robotScope} onBack={() => setView('settings')} />
      )}
      {payment && (
        <PaymentFrameDialog
          orderType="robot"
          orderId={payment.orderId}
          payUrl={payment.payUrl}
          title={t('adminRobots.payment.title')}
          hint={t('adminQuota.payment.hint')}
          onFinished={(message) => {
            setPayment(null);
            if (message.status === 'success') toast.success(t('adminRobots.payment.success'));
            void useRobotStore.getState().loadRobots();
            setView('changeRobot');
          }}
          onClose={() => {
            setPayment(null);
            void useRobotStore.getState().loadRobots();
          }}
        />
      )}
    </div>
  );
}
