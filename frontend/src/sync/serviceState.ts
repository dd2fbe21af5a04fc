// Which list a room belongs to when the in-service and processed lists both hold it, and how a
// remote room's service state merges with the local one.

export const STOP_STATUSES = new Set([
  'AgentStop',
  'Timeout',
  'CustomerStop',
  'RobotStop',
  'NoWorkTimeStop',
]);
const ACTIVE_STATUSES = new Set(['AgentActive', 'DistributeActive']);

export interface ServiceState {
  status?: string | null;
  sessionStatus?: string | null;
  sessionId?: string | null;
  agentId?: string | null;
  agentName?: string | null;
  serviceStartedAt?: number | null;
  sponsorId?: string | null;
  isTransfer?: boolean | null;
  transferReason?: string | null;
}

const present = <T>(value: T | null | undefined): value is T =>
  value !== undefined && value !== null && value !== '';
const finite = (value: unknown): value is number =>
  typeof value === 'number' && Number.isFinite(value);
const isStop = (status: string | null | undefined) => STOP_STATUSES.has(status ?? '');

/** A room in both lists: `active` is its in-service copy, `ended` its processed copy. */
export function decideServiceList(
  active: ServiceState,
  ended: ServiceState,
): 'in-service' | 'processed' {
  if (!isStop(ended.sessionStatus)) return 'in-service';
  if (!ACTIVE_STATUSES.has(active.sessionStatus ?? '')) return 'processed';
  if (present(active.sessionId) && active.sessionId === ended.sessionId) return 'processed';
  if (
    finite(active.serviceStartedAt) &&
    finite(ended.serviceStartedAt) &&
    active.serviceStartedAt !== ended.serviceStartedAt
  ) {
    return active.serviceStartedAt > ended.serviceStartedAt ? 'in-service' : 'processed';
  }
  return present(active.sessionId) && present(ended.sessionId) ? 'in-service' : 'processed';
}

type Key = keyof ServiceState;

function pick(first: ServiceState, second: ServiceState, key: Key): ServiceState[Key] {
  return present(first[key]) ? first[key] : second[key];
}

/** The remote room's state after merging the local one into it. */
export function mergeServiceState(remote: ServiceState, local: ServiceState): ServiceState {
  const merged: ServiceState = { ...remote };
  const set = (keys: Key[], first: ServiceState, second: ServiceState) => {
    for (const key of keys) (merged as Record<Key, unknown>)[key] = pick(first, second, key);
  };
  const keepLocalSession = () => {
    set(
      [
        'status',
        'sessionStatus',
        'sessionId',
        'agentId',
        'serviceStartedAt',
        'sponsorId',
        'isTransfer',
      ],
      local,
      remote,
    );
    set(['agentName', 'transferReason'], remote, local);
  };
  const localActive = local.sessionStatus === 'AgentActive';
  const remoteActive = remote.sessionStatus === 'AgentActive';
  if (localActive && !remoteActive && isStop(remote.sessionStatus)) {
    if (decideServiceList(local, remote) === 'in-service') {
      keepLocalSession();
    } else {
      set(['sessionId'], remote, local);
      const sameSession =
        !present(remote.sessionId) ||
        !present(local.sessionId) ||
        remote.sessionId === local.sessionId;
      if (sameSession) {
        set(['agentId', 'transferReason'], remote, local);
        set(['agentName', 'serviceStartedAt', 'sponsorId', 'isTransfer'], local, remote);
      }
    }
    return merged;
  }
  if (localActive && !remoteActive) {
    keepLocalSession();
    return merged;
  }
  if (localActive && remoteActive) set(['agentId', 'agentName', 'serviceStartedAt'], remote, local);
  if (remote.isTransfer === true || local.isTransfer === true) {
    set(['isTransfer', 'transferReason', 'sponsorId'], remote, local);
  }
  return merged;
}
