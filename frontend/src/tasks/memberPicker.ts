// The member picker's candidates: team members (the service number's members and the tenant's
// employees) or assistants (the service number's assistants, else its identities of the
// assistant kind), without those already live in the task. An empty answer is read once more.
import { getDbClient } from '@/db/dbLayer';
import { readText } from '@/db/rowReaders';
import { currentServiceNumberId, currentTenantId } from '@/chat/chatScope';
import { memberOperations } from '@/tenant/memberOperations';
import { ASSISTANT_PREFIX, type TaskMember, type TaskRecord } from './taskTypes';

export type PickerKind = 'team' | 'assistants';

const live = (status: unknown) =>
  !status || ['enable', 'enabled', 'active'].includes(String(status).toLowerCase());

async function teamCandidates(): Promise<TaskMember[]> {
  const found = new Map<string, TaskMember>();
  const serviceNumberId = currentServiceNumberId();
  if (serviceNumberId) {
    for (const m of await memberOperations.listServiceNumberMembers(serviceNumberId)) {
      if (m.memberId && live(m.status)) {
        found.set(m.memberId, {
          id: m.memberId,
          name: m.employeeInfo?.name ?? '',
          avatar: m.employeeInfo?.avatarId || undefined,
          role: 'member',
        });
      }
    }
  }
  const db = await getDbClient();
  const rows = await db.query(
    'SELECT id, name, avatar_id, status FROM tenant_employees WHERE is_deleted = 0 AND (? IS NULL OR tenant_id = ?)',
    [currentTenantId(), currentTenantId()],
  );
  for (const row of rows) {
    const id = readText(row.id);
    if (id && live(row.status) && !found.has(id)) {
      found.set(id, {
        id,
        name: readText(row.name) ?? '',
        avatar: readText(row.avatar_id) || undefined,
        role: 'member',
      });
    }
  }
  return [...found.values()];
}

async function assistantCandidates(): Promise<TaskMember[]> {
  const serviceNumberId = currentServiceNumberId();
  if (!serviceNumberId) return [];
  let list = await memberOperations.listAssistants(serviceNumberId);
  if (list.length === 0) {
    list = (await memberOperations.listIdentities(serviceNumberId)).filter(
      (i) => String(i.type ?? '').toLowerCase() === 'assistant',
    );
  }
  return list
    .filter((a) => a.id && live(a.status))
    .map((a) => ({
      id: `${ASSISTANT_PREFIX}${a.id}`,
      name: a.name ?? '',
      avatar: a.avatarId || undefined,
      role: 'member' as const,
    }));
}

export async function pickerCandidates(task: TaskRecord, kind: PickerKind): Promise<TaskMember[]> {
  const inTask = new Set(task.members.filter((m) => !m.status).map((m) => m.id));
  const read = async () =>
    (kind === 'team' ? await teamCandidates() : await assistantCandidates()).filter(
      (m) => !inTask.has(m.id),
    );
  const first = await read();
  return first.length > 0 ? first : read();
}
