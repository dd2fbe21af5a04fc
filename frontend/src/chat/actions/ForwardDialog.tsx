// The forward dialog: rooms by tab with a name search, the recent targets and multi-selection.
import * as Dialog from '@radix-ui/react-dialog';
import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useAuthStore } from '@/auth/authStore';
import { useTaskStore } from '@/tasks/taskStore';
import { useTenantStore } from '@/tenant/tenantStore';
import { useRoomListStore } from '../stores/roomListStore';
import { currentEmployeeId, currentServiceNumberId, currentTenantId } from '../chatScope';
import { tenantRoleOf } from '../roomListRules';
import type { ChatRoom } from '../chatTypes';
import { readForwardHistory } from './forwardHistory';
import { closeForwardDialog, useForwardDialogStore } from './forwardDialogStore';
import { forwardAttachmentsTo, forwardMessageTo, type ForwardTarget } from './forwardMessage';
import {
  forwardTargetsOf,
  forwardTaskTargetsOf,
  isForwardableRoom,
  type ForwardTab,
  type TargetScope,
} from './forwardTargets';

const RECENT_FOLDED = 5;
const RECENT_MAX = 10;
const TABS: readonly ForwardTab[] = ['chatroom', 'lineGroup', 'task'];
const TAB_LABELS: Record<ForwardTab, string> = {
  chatroom: 'actions.tabChatroom',
  lineGroup: 'actions.tabLineGroup',
  task: 'actions.tabTask',
};

export function targetScope(): TargetScope {
  const auth = useAuthStore.getState();
  const info = useTenantStore.getState().context?.currentTenantInfo;
  const role = tenantRoleOf({
    bossOwnerId: info?.bossServiceNumber?.ownerId,
    employeeId: currentEmployeeId(),
    tenantAccountId: info?.accountId,
    accountId: auth.authContext?.account.id ?? auth.user?.id ?? null,
  });
  return {
    tenantId: currentTenantId(),
    serviceNumberId: currentServiceNumberId(),
    isSecretary: role === 'secretary',
  };
}

/** The count of chosen rooms with the dialog's cancel and confirm buttons. */
export function SelectionFooter(props: {
  selected: string;
  cancel: string;
  confirm: string;
  onCancel(): void;
  onConfirm(): void;
  cancelDisabled?: boolean;
  confirmDisabled?: boolean;
}) {
  return (
    <div className="flex items-center justify-between">
      <span className="text-xs text-slate-500">{props.selected}</span>
      <div className="flex gap-2">
        <button
          type="button"
          className="rounded border px-3 py-1 text-sm"
          onClick={props.onCancel}
          disabled={props.cancelDisabled}
        >
          {props.cancel}
        </button>
        <button
          type="button"
          className="rounded bg-sky-600 px-3 py-1 text-sm text-white disabled:opacity-50"
          disabled={props.confirmDisabled}
          onClick={props.onConfirm}
        >
          {props.confirm}
        </button>
      </div>
    </div>
  );
}

function TargetOption({
  name,
  checked,
  onToggle,
}: {
  name: string;
  checked: boolean;
  onToggle: () => void;
}) {
  return (
    <label className="flex cursor-pointer items-center gap-2 rounded px-2 py-1 text-sm hover:bg-slate-100">
      <input type="checkbox" checked={checked} onChange={onToggle} />
      <span className="truncate">{name}</span>
    </label>
  );
}

/** A room to pick, by its name. */
export function RoomOption(props: { room: ChatRoom; checked: boolean; onToggle(): void }) {
  return (
    <TargetOption
      name={props.room.name ?? props.room.id}
      checked={props.checked}
      onToggle={props.onToggle}
    />
  );
}

const roomTarget = (room: ChatRoom): ForwardTarget => ({
  id: room.id,
  type: 'chatroom',
  roomId: room.id,
});
const sameTarget = (a: ForwardTarget, b: ForwardTarget) => a.type === b.type && a.id === b.id;

export function ForwardDialog() {
  const { t } = useTranslation('chat');
  const message = useForwardDialogStore((state) => state.message);
  const attachments = useForwardDialogStore((state) => state.attachments);
  // what the dialog is open for: a message, or the filter panel's attachments
  const subject = message ?? attachments;
  const rooms = useRoomListStore((state) => state.rooms);
  const tasks = useTaskStore((state) => state.tasks);
  const [tab, setTab] = useState<ForwardTab>('chatroom');
  const [keyword, setKeyword] = useState('');
  const [selected, setSelected] = useState<ForwardTarget[]>([]);
  const [sending, setSending] = useState(false);
  const [expanded, setExpanded] = useState(false);
  // The scope is read again each time the dialog opens for a message.
  const scope = useMemo(targetScope, [subject]);
  const listed = useMemo(
    () =>
      tab === 'task'
        ? forwardTaskTargetsOf(tasks, rooms, scope, keyword).map((task) => ({
            target: { id: task.id, type: 'task' as const, roomId: task.taskRoomId },
            name: task.taskName,
          }))
        : forwardTargetsOf(rooms, tab, scope, keyword).map((room) => ({
            target: roomTarget(room),
            name: room.name ?? room.id,
          })),
    [rooms, tasks, tab, scope, keyword],
  );
  // the tasks are read from the account's database when their tab is chosen
  useEffect(() => {
    if (subject && tab === 'task')
      useTaskStore
        .getState()
        .loadTasks()
        .catch(() => undefined);
  }, [subject, tab]);
  const recent = useMemo(() => {
    const byId = new Map(rooms.map((room) => [room.id, room]));
    return readForwardHistory()
      .filter((entry) => entry.targetType === 'chatroom')
      .map((entry) => byId.get(entry.targetId))
      .filter((room): room is ChatRoom => !!room && isForwardableRoom(room, scope))
      .slice(0, RECENT_MAX);
    // The history is read again each time the dialog opens for a message.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [rooms, scope, subject]);
  if (!subject) return null;

  const isChosen = (target: ForwardTarget) => selected.some((entry) => sameTarget(entry, target));
  const toggle = (target: ForwardTarget) =>
    setSelected((current) =>
      current.some((entry) => sameTarget(entry, target))
        ? current.filter((entry) => !sameTarget(entry, target))
        : [...current, target],
    );
  const close = () => {
    setSelected([]);
    setKeyword('');
    setExpanded(false);
    closeForwardDialog();
  };
  const send = async () => {
    setSending(true);
    try {
      const outcome = message
        ? await forwardMessageTo(message, selected)
        : await forwardAttachmentsTo(attachments ?? [], selected);
      if (outcome === 'sent') close();
    } finally {
      setSending(false);
    }
  };
  const shownRecent = expanded ? recent : recent.slice(0, RECENT_FOLDED);

  return (
    <Dialog.Root open onOpenChange={(open) => !open && !sending && close()}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-50 bg-black/30" />
        <Dialog.Content
          data-testid="forward-dialog"
          aria-describedby={undefined}
          className="fixed left-1/2 top-1/2 z-50 flex max-h-[80vh] w-[420px] -translate-x-1/2 -translate-y-1/2 flex-col gap-3 rounded-lg bg-white p-4 shadow-xl"
        >
          <Dialog.Title className="text-base font-semibold">
            {t('actions.forwardTitle')}
          </Dialog.Title>
          <div role="tablist" className="flex gap-2 border-b">
            {TABS.map((entry) => (
              <button
                key={entry}
                type="button"
                role="tab"
                aria-selected={tab === entry}
                className={`px-2 pb-1 text-sm ${tab === entry ? 'border-b-2 border-sky-500 font-medium' : 'text-slate-500'}`}
                onClick={() => setTab(entry)}
              >
                {t(TAB_LABELS[entry])}
              </button>
            ))}
          </div>
          <input
            type="search"
            value={keyword}
            placeholder={t('actions.search')}
            className="rounded border px-2 py-1 text-sm"
            onChange={(event) => setKeyword(event.target.value)}
          />
          <div className="min-h-0 flex-1 overflow-y-auto">
            {tab === 'chatroom' && recent.length > 0 && !keyword.trim() && (
              <section data-testid="forward-recent" className="mb-2">
                <div className="px-2 text-xs text-slate-500">{t('actions.recent')}</div>
                {shownRecent.map((room) => (
                  <TargetOption
                    key={`recent-${room.id}`}
                    name={room.name ?? room.id}
                    checked={isChosen(roomTarget(room))}
                    onToggle={() => toggle(roomTarget(room))}
                  />
                ))}
                {recent.length > RECENT_FOLDED && (
                  <button
                    type="button"
                    className="px-2 text-xs text-sky-600"
                    onClick={() => setExpanded(!expanded)}
                  >
                    {expanded
                      ? t('actions.showLess')
                      : t('actions.showMore', { count: Math.min(recent.length, RECENT_MAX) })}
                  </button>
                )}
              </section>
            )}
            {listed.map(({ target, name }) => (
              <TargetOption
                key={`${target.type}-${target.id}`}
                name={name}
                checked={isChosen(target)}
                onToggle={() => toggle(target)}
              />
            ))}
            {listed.length === 0 && (
              <div className="px-2 py-4 text-center text-sm text-slate-400">
                {t('actions.noTargets')}
              </div>
            )}
          </div>
          <SelectionFooter
            selected={t('actions.selected', { count: selected.length })}
            cancel={t('actions.cancel')}
            confirm={sending ? t('actions.sending') : t('actions.send')}
            onCancel={close}
            onConfirm={() => void send()}
            cancelDisabled={sending}
            confirmDisabled={selected.length === 0 || sending}
          />
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
