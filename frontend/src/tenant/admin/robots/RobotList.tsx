// "我的機器人": each robot's card with its state badge and actions; pending cards count down
// their payment deadline every second.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import {
  countdownText,
  hasUnpaidOrder,
  robotCardStateOf,
  robotPaymentDeadline,
  type MyRobot,
  type RobotSettings,
} from './robotRecords';

export interface RobotListProps {
  robots: MyRobot[];
  settings: RobotSettings;
  busy: boolean;
  onAttach(robot: MyRobot): void;
  onRename(robot: MyRobot, name: string): void;
  onDelete(robot: MyRobot): void;
  onPay(robot: MyRobot): void;
  onHistory(robot: MyRobot): void;
  onRenew(robot: MyRobot): void;
  onBuy(): void;
  onBack(): void;
}

function useNow(active: boolean): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!active) return undefined;
    const timer = window.setInterval(() => setNow(Date.now()), 1000);
    return () => window.clearInterval(timer);
  }, [active]);
  return now;
}

function RobotCard(props: RobotListProps & { robot: MyRobot; now: number }) {
  const { t } = useTranslation('tenant');
  const { robot } = props;
  const state = robotCardStateOf(robot, props.settings, props.now);
  const [renaming, setRenaming] = useState<string | null>(null);
  const [confirming, setConfirming] = useState(false);
  return (
    <li className="robot-card" aria-label={robot.name || robot.id}>
      <div className="flex items-center gap-2">
        <strong>{robot.name || '--'}</strong>
        <span className={`robot-badge robot-badge--${state}`}>
          {t(`adminRobots.states.${state}`)}
        </span>
        <span>
          {t(
            `adminRobots.identity.${robot.identityType === 'VirtualEmployee' ? 'employee' : 'persona'}`,
          )}
        </span>
      </div>
      {state === 'pending' && (
        <p data-testid="robot-countdown">
          {t('adminRobots.list.countdown', {
            time: countdownText(robotPaymentDeadline(robot), props.now),
          })}
        </p>
      )}
      {renaming !== null ? (
        <div className="flex gap-2">
          <input
            aria-label={t('adminRobots.list.name')}
            value={renaming}
            onChange={(e) => setRenaming(e.target.value)}
          />
          <button
            type="button"
            disabled={props.busy}
            onClick={() => {
              props.onRename(robot, renaming);
              setRenaming(null);
            }}
          >
            {t('adminRobots.save')}
          </button>
          <button type="button" onClick={() => setRenaming(null)}>
            {t('adminRobots.cancel')}
          </button>
        </div>
      ) : (
        <div className="flex flex-wrap gap-2">
          {state === 'available' &&
            (confirming ? (
              <>
                <span>{t('adminRobots.list.attachConfirm', { name: robot.name })}</span>
                <button type="button" disabled={props.busy} onClick={() => props.onAttach(robot)}>
                  {t('adminRobots.confirm')}
                </button>
                <button type="button" onClick={() => setConfirming(false)}>
                  {t('adminRobots.cancel')}
                </button>
              </>
            ) : (
              <button type="button" onClick={() => setConfirming(true)}>
                {t('adminRobots.list.attach')}
              </button>
            ))}
          {state === 'pending' && (
            <button type="button" disabled={props.busy} onClick={() => props.onPay(robot)}>
              {t('adminRobots.list.pay')}
            </button>
          )}
          {(state === 'pending' || state === 'expired') && (
            <button type="button" disabled={props.busy} onClick={() => props.onDelete(robot)}>
              {t('adminRobots.list.delete')}
            </button>
          )}
          <button type="button" onClick={() => setRenaming(robot.name)}>
            {t('adminRobots.list.rename')}
          </button>
          <button type="button" onClick={() => props.onHistory(robot)}>
            {t('adminRobots.attached.packages')}
          </button>
          {robot.robotId && state !== 'pending' && (
            <button type="button" onClick={() => props.onRenew(robot)}>
              {t('adminRobots.list.renew')}
            </button>
          )}
        </div>
      )}
    </li>
  );
}

export function RobotList(props: RobotListProps) {
  const { t } = useTranslation('tenant');
  const ticking = props.robots.some(hasUnpaidOrder);
  const now = useNow(ticking);
  return (
    <section aria-label={t('adminRobots.list.title')} className="flex flex-col gap-2">
      <header className="flex items-center justify-between">
        <h3>{t('adminRobots.list.title')}</h3>
        <div className="flex gap-2">
          <button type="button" onClick={props.onBuy}>
            {t('adminRobots.list.buy')}
          </button>
          <button type="button" onClick={props.onBack}>
            {t('adminRobots.back')}
          </button>
        </div>
      </header>
      {props.robots.length === 0 ? (
        <p>{t('adminRobots.list.empty')}</p>
      ) : (
        <ul className="flex flex-col gap-2">
          {props.robots.map((robot) => (
            <RobotCard key={robot.id} {...props} robot={robot} now={now} />
          ))}
        </ul>
      )}
    </section>
  );
}
