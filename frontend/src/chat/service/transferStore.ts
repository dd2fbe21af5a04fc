// The team room's transfer reminders: the list per service number kept in page memory (shown at
// once when the room is entered again), its loads from every source, the panel's state, and the
// transfer notices that reload the list and the team rooms' messages.
import { create } from 'zustand';
import { useAuthStore } from '@/auth/authStore';
import { translate } from '@/i18n';
import { createLogger } from '@/lib/logger';
import { chatRepository } from '../chatRepository';
import { currentServiceNumberId } from '../chatScope';
import { onSessionNotices } from '../delivery/sessionNotices';
import { roomSnapshotOf, useRoomListStore } from '../stores/roomListStore';
import { useWindowStore } from '../stores/windowStore';
import type { ChatRoom } from '../chatTypes';
import { loadRoomMessages } from '../list/messageLoaders';
import { errorMessageOf } from '../sending/sendErrors';
import {
  TRANSFER_NOTICE_EVENTS,
  panelOpenAfterLoad,
  reminderServiceNumber,
  transferReminderOf,
  type ReminderSource,
  type TransferReminder,
} from './transferRules';

const log = createLogger('ChatService');

interface ReminderList {
  items: TransferReminder[];
  loading: boolean;
  error: string | null;
  panelOpen: boolean;
  closedByUser: boolean;
}

interface TransferState {
  byServiceNumber: Record<string, ReminderList>;
}

const EMPTY_LIST: ReminderList = {
  items: [],
  loading: false,
  error: null,
  panelOpen: false,
  closedByUser: false,
};

export const useTransferStore = create<TransferState>(() => ({ byServiceNumber: {} }));

export const reminderListOf = (state: TransferState, serviceNumberId: string | null) =>
  (serviceNumberId && state.byServiceNumber[serviceNumberId]) || EMPTY_LIST;

function patchList(serviceNumberId: string, patch: Partial<ReminderList>): void {
  useTransferStore.setState((state) => ({
    byServiceNumber: {
      ...state.byServiceNumber,
      [serviceNumberId]: { ...reminderListOf(state, serviceNumberId), ...patch },
    },
  }));
}

/** The service number a team room's list belongs to, or null while none may load. */
export function teamRoomServiceNumber(room: Pick<ChatRoom, 'serviceNumberId'>): string | null {
  return reminderServiceNumber({
    roomServiceNumberId: room.serviceNumberId,
    currentServiceNumberId: currentServiceNumberId(),
    signInInitializing: useAuthStore.getState().isLoginInitializing,
    tenantSwitchSuppressed: useRoomListStore.getState().tenantSwitchReinitializeSuppressed,
  });
}

/** Loads the list; a failure keeps the old entries and shows its message. */
export async function loadTransferReminders(
  serviceNumberId: string,
  source: ReminderSource,
): Promise<void> {
  patchList(serviceNumberId, { loading: true });
  try {
    const raw = await chatRepository().listTransferReminders(serviceNumberId);
    const items: TransferReminder[] = [];
    for (const entry of raw) {
      const reminder = transferReminderOf(entry);
      if (reminder) items.push(reminder);
      else log.warn('transfer reminder without id or room dropped');
    }
    const was = reminderListOf(useTransferStore.getState(), serviceNumberId);
    patchList(serviceNumberId, {
      items,
      loading: false,
      error: null,
      panelOpen: panelOpenAfterLoad(source, items.length, was),
    });
  } catch (error) {
    log.warn('transfer reminders did not load', { serviceNumberId, error: String(error) });
    patchList(serviceNumberId, {
      loading: false,
      error: errorMessageOf(error, translate('chat:serviceWindow.transfers.loadFailed')),
    });
  }
}

export function closeTransferPanel(serviceNumberId: string): void {
  patchList(serviceNumberId, { panelOpen: false, closedByUser: true });
}

/** The dock: loads and opens when there are entries, closes otherwise. */
export function toggleTransferPanelFromDock(serviceNumberId: string): Promise<void> {
  if (reminderListOf(useTransferStore.getState(), serviceNumberId).panelOpen) {
    closeTransferPanel(serviceNumberId);
    return Promise.resolve();
  }
  return loadTransferReminders(serviceNumberId, 'dock');
}

/**
 * A transfer notice reloads the lists of the open team rooms and their messages (once for the
 * notices that came together).
 */
export function watchTransferNotices(): () => void {
  return onSessionNotices((notices) => {
    if (!notices.some(({ event }) => TRANSFER_NOTICE_EVENTS.has(event))) return;
    const teamRooms = useWindowStore
      .getState()
      .openWindows.map((id) => roomSnapshotOf(id))
      .filter((room): room is ChatRoom => room?.roomType === 'SERVICE_MEMBER');
    const numbers = new Set<string>();
    for (const room of teamRooms) {
      loadRoomMessages(room.id, { force: true }).catch((error: unknown) =>
        log.warn('team room messages did not reload', { roomId: room.id, error: String(error) }),
      );
      const serviceNumberId = teamRoomServiceNumber(room);
      if (serviceNumberId) numbers.add(serviceNumberId);
    }
    numbers.forEach((serviceNumberId) => void loadTransferReminders(serviceNumberId, 'notice'));
  });
}

export function resetTransferReminders(): void {
  useTransferStore.setState({ byServiceNumber: {} });
}
