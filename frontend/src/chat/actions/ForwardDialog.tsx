// The forward dialog: rooms by tab with a name search, the recent targets and multi-selection.
import * as Dialog from '@radix-ui/react-dialog';
import { useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useAuthStore } from '@/auth/authStore';
import { useTenantStore } from '@/tenant/tenantStore';
import { useChatStore } from '../chatStore';
import { currentEmployeeId, currentServiceNumberId, currentTenantId } from '../chatScope';
import { tenantRoleOf } from '../roomListRules';
import type { ChatRoom } from '../chatTypes';
import { readForwardHistory } from './forwardHistory';
import { closeForwardDialog, useForwardDialogStore } from './forwardDialogStore';
import { forwardAttachmentsTo, forwardMessageTo } from './forwardMessage';
import {
  forwardTargetsOf,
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

function targetScope(): TargetScope {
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

function RoomOption({
  room,
  checked,
  onToggle,
}: {
  room: ChatRoom;
  checked: boolean;
  onToggle: () => void;
}) {
  return (
    <label className="flex cursor-pointer items-center gap-2 rounded px-2 py-1 text-sm hover:bg-slate-100">
      <input type="checkbox" checked={checked} onChange={onToggle} />
      <span className="truncate">{room.name ?? room.id}</span>
    </label>
  );
}

export function ForwardDialog() {
  const { t } = useTranslation('chat');
  const message = useForwardDialogStore((state) => state.message);
  const attachments = useForwardDialogStore((state) => state.attachments);
  // what the dialog is open for: a message, or the filter panel's attachments
  const subject = message ?? attachments;
  const rooms = useChatStore((state) => state.rooms);
  const [tab, setTab] = useState<ForwardTab>('chatroom');
  const [keyword, setKeyword] = useState('');
  const [selected, setSelected] = useState<string[]>([]);
  const [sending, setSending] = useState(false);
  const [expanded, setExpanded] = useState(false);
  // The scope is read again each time the dialog opens for a message.
  const scope = useMemo(targetScope, [subject]);
  const listed = useMemo(
    () => (tab === 'task' ? [] : forwardTargetsOf(rooms, tab, scope, keyword)),
    [rooms, tab, scope, keyword],
  );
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

  const toggle = (id: string) =>
    setSelected((current) =>
      current.includes(id) ? current.filter((entry) => entry !== id) : [...current, id],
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
      const targets = selected.map((id) => ({ id, type: 'chatroom' as const, roomId: id }));
      const outcome = message
        ? await forwardMessageTo(message, targets)
        : await forwardAttachmentsTo(attachments ?? [], targets);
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
                  <RoomOption
                    key={`recent-${room.id}`}
                    room={room}
                    checked={selected.includes(room.id)}
                    onToggle={() => toggle(room.id)}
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
            {listed.map((room) => (
              <RoomOption
                key={room.id}
                room={room}
                checked={selected.includes(room.id)}
                onToggle={() => toggle(room.id)}
              />
            ))}
            {listed.length === 0 && (
              <div className="px-2 py-4 text-center text-sm text-slate-400">
                {t('actions.noTargets')}
              </div>
            )}
          </div>
          <div className="flex items-center justify-between">
            <span className="text-xs text-slate-500">
              {t('actions.selected', { count: selected.length })}
            </span>
            <div className="flex gap-2">
              <button
                type="button"
                className="rounded border px-3 py-1 text-sm"
                onClick={close}
                disabled={sending}
              >
                {t('actions.cancel')}
              </button>
              <button
                type="button"
                className="rounded bg-sky-600 px-3 py-1 text-sm text-white disabled:opacity-50"
                disabled={selected.length === 0 || sending}
                onClick={() => void send()}
              >
                {sending ? t('actions.sending') : t('actions.send')}
              </button>
            </div>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
