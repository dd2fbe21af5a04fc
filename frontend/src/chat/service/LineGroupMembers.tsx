// The members panel of a LINE group room: the internal members (read-only), the group's external
// customers (stored first, then refreshed; each opens its customer room) and the assistants, which
// alone can be added and removed here.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import type { Envelope } from '@/api/sessionLoss';
import { findCustomerRoom } from '@/crm/chatSeam';
import type { LineGroupContact } from '@/crm/crmTypes';
import { createLogger } from '@/lib/logger';
import { memberOperations, type ServerRoomMember } from '@/tenant/memberOperations';
import { SmallDialog } from '@/ui/SmallDialog';
import { useRoomListStore } from '../stores/roomListStore';
import { currentServiceNumberId } from '../chatScope';
import { errorMessageOf } from '../sending/sendErrors';
import { customerData } from './endFacts';
import {
  addableAssistants,
  groupAssistants,
  internalMembers,
  joinedAsMember,
  type AssistantEntry,
  type GroupMember,
} from './lineGroupRules';

const log = createLogger('ChatService');

/** A refused envelope becomes an error with the answer's message. */
function ensureDone(envelope: Envelope, fallback: string): void {
  if (envelope.success === false) throw new Error(envelope.msg || envelope.message || fallback);
}

function Section({ title, children }: { title: string; children: React.ReactNode }) {
  return (
    <section className="border-b px-3 py-2">
      <h4 className="mb-1 text-xs font-medium text-slate-500">{title}</h4>
      {children}
    </section>
  );
}

export function LineGroupMembers({
  roomId,
  onOpenRoom,
}: {
  roomId: string;
  onOpenRoom(roomId: string): Promise<void>;
}) {
  const { t } = useTranslation('chat');
  const serviceNumberId =
    useRoomListStore((state) => state.roomSnapshotsById[roomId]?.serviceNumberId) ??
    currentServiceNumberId();
  const [members, setMembers] = useState<ServerRoomMember[]>([]);
  const [memberError, setMemberError] = useState<string | null>(null);
  const [contacts, setContacts] = useState<LineGroupContact[]>([]);
  const [contactError, setContactError] = useState<string | null>(null);
  const [picking, setPicking] = useState(false);
  const [candidates, setCandidates] = useState<AssistantEntry[] | null>(null);
  const [removing, setRemoving] = useState<GroupMember | null>(null);
  const adding = useRef(false);
  const unbinding = useRef(false);

  const loadMembers = useCallback(async () => {
    try {
      setMembers(
        await memberOperations.listRoomMembers(roomId, { includeDeletedUserSnapshots: true }),
      );
      setMemberError(null);
    } catch (error) {
      log.warn('group members did not load', { roomId, error: String(error) });
      setMemberError(t('serviceWindow.lineGroup.membersFailed'));
    }
  }, [roomId, t]);

  const loadContacts = useCallback(async () => {
    const crm = customerData();
    if (!crm || !serviceNumberId) return;
    const scope = { serviceNumberId, lineGroupId: roomId };
    try {
      setContacts(await crm.listLineGroupContacts(scope));
      setContacts(await crm.refreshLineGroupContacts(scope));
      setContactError(null);
    } catch (error) {
      setContactError(
        `${t('serviceWindow.lineGroup.contactsFailed')}：${errorMessageOf(error, String(error))}`,
      );
    }
  }, [roomId, serviceNumberId, t]);

  useEffect(() => {
    void loadMembers();
    void loadContacts();
  }, [loadMembers, loadContacts]);

  const openPicker = async () => {
    setPicking(true);
    setCandidates(null);
    try {
      setCandidates(serviceNumberId ? await memberOperations.listAssistants(serviceNumberId) : []);
    } catch (error) {
      log.warn('assistants did not load', { error: String(error) });
      setCandidates([]);
    }
  };

  const add = async (assistantId: string) => {
    if (adding.current) return;
    adding.current = true;
    const fallback = t('serviceWindow.lineGroup.addFailed');
    try {
      ensureDone(await memberOperations.bindAssistantToRoom(roomId, [assistantId]), fallback);
      setPicking(false);
    } catch (error) {
      toast.error(errorMessageOf(error, fallback));
    } finally {
      adding.current = false;
      await loadMembers();
    }
  };

  const remove = async (assistant: GroupMember) => {
    setRemoving(null);
    if (unbinding.current) return;
    unbinding.current = true;
    const fallback = t('serviceWindow.lineGroup.removeFailed');
    try {
      ensureDone(await memberOperations.unbindAssistantFromRoom(roomId, assistant.id), fallback);
      setMembers((list) =>
        list.map((entry) =>
          (entry.memberId ?? entry.userInfo?.id) === assistant.id
            ? { ...entry, status: 'Delete' }
            : entry,
        ),
      );
    } catch (error) {
      toast.error(errorMessageOf(error, fallback));
    } finally {
      unbinding.current = false;
      await loadMembers();
    }
  };

  const openContact = async (contact: LineGroupContact) => {
    const crm = customerData();
    const room = crm
      ? await findCustomerRoom({
          customerId: contact.contactId,
          chatRoomId: contact.serviceRoomId,
          loadDetail: () => crm.getCustomerDetailById(contact.contactId, {}),
        })
      : null;
    if (!room) {
      toast.error(t('serviceWindow.lineGroup.noRoom'));
      return;
    }
    await onOpenRoom(room.id);
  };

  const assistants = groupAssistants(members);
  const addable = candidates ? addableAssistants(candidates, members) : null;
  const row = 'flex items-center justify-between gap-2 py-1 text-sm';

  return (
    <div data-testid="line-group-members">
      <p className="px-3 pt-2 text-xs text-slate-400">{t('serviceWindow.lineGroup.kind')}</p>
      <Section title={t('serviceWindow.lineGroup.internal')}>
        {memberError && <p className="text-xs text-red-500">{memberError}</p>}
        <ul aria-label={t('serviceWindow.lineGroup.internal')}>
          {internalMembers(members).map((entry) => (
            <li key={entry.id} className={row}>
              <span>{entry.name}</span>
              {entry.deleted && (
                <span className="text-xs text-slate-400">
                  {t('serviceWindow.lineGroup.deleted')}
                </span>
              )}
            </li>
          ))}
        </ul>
      </Section>
      <Section title={t('serviceWindow.lineGroup.external')}>
        {contactError && <p className="text-xs text-red-500">{contactError}</p>}
        <ul aria-label={t('serviceWindow.lineGroup.external')}>
          {contacts.map((contact) => (
            <li key={contact.contactId}>
              <button
                type="button"
                className={`${row} w-full text-left hover:bg-slate-50`}
                onClick={() => void openContact(contact)}
              >
                <span>{contact.alias || contact.name || contact.contactId}</span>
                <span className="text-xs text-slate-400">
                  {t(
                    joinedAsMember(contact.contactType)
                      ? 'serviceWindow.lineGroup.joined'
                      : 'serviceWindow.lineGroup.notJoined',
                  )}
                </span>
              </button>
            </li>
          ))}
        </ul>
      </Section>
      <Section title={t('serviceWindow.lineGroup.assistants')}>
        <p className="text-xs text-slate-400">{t('serviceWindow.lineGroup.assistantsOnly')}</p>
        <ul aria-label={t('serviceWindow.lineGroup.assistants')}>
          {assistants.map((entry) => (
            <li key={entry.id} className={row}>
              <span>{entry.name}</span>
              <button
                type="button"
                className="text-xs text-red-600"
                aria-label={t('serviceWindow.lineGroup.remove', { name: entry.name })}
                onClick={() => setRemoving(entry)}
              >
                {t('serviceWindow.lineGroup.removeShort')}
              </button>
            </li>
          ))}
        </ul>
        <button
          type="button"
          className="mt-1 rounded border px-2 py-0.5 text-xs"
          onClick={() => void openPicker()}
        >
          {t('serviceWindow.lineGroup.add')}
        </button>
      </Section>
      <SmallDialog
        open={picking}
        title={t('serviceWindow.lineGroup.pickTitle')}
        onClose={() => setPicking(false)}
      >
        <p className="text-xs text-slate-500">{t('serviceWindow.lineGroup.pickHint')}</p>
        {addable && addable.length === 0 && (
          <p className="text-sm text-slate-500">{t('serviceWindow.lineGroup.noneToAdd')}</p>
        )}
        {(addable ?? []).map((assistant) => (
          <button
            key={assistant.id}
            type="button"
            className="rounded border px-2 py-1 text-left text-sm hover:bg-slate-50"
            onClick={() => void add(assistant.id!)}
          >
            {assistant.name || assistant.id}
          </button>
        ))}
      </SmallDialog>
      <SmallDialog
        open={removing !== null}
        title={t('serviceWindow.lineGroup.removeTitle', { name: removing?.name ?? '' })}
        onClose={() => setRemoving(null)}
      >
        <div className="flex justify-end gap-2">
          <button
            type="button"
            className="rounded border px-3 py-1 text-sm"
            onClick={() => setRemoving(null)}
          >
            {t('service.cancel')}
          </button>
          <button
            type="button"
            className="rounded bg-red-600 px-3 py-1 text-sm text-white"
            onClick={() => removing && void remove(removing)}
          >
            {t('service.confirm')}
          </button>
        </div>
      </SmallDialog>
    </div>
  );
}
