// The label tab's data: the tag cloud of the tenant's service number (synced with the server
// first), kept per tenant with the active label for the page; and the label writes with the
// checks the tab makes before anything is sent.
import { dataClient } from '@/api/dataClient';
import type { TagCloudTag } from '@/crm/crmTypes';
import { createProblemOf, editProblemOf, type TagFormProblem } from './tagCloud';
import { registerSessionPart } from '@/session/accountSession';

export interface TagTabData {
  tags: TagCloudTag[];
  activeId: string | null;
}

const cache = new Map<string, TagTabData>();
const keyOf = (tenantId: string) => tenantId || '__default__';

export const cachedTags = (tenantId: string) => cache.get(keyOf(tenantId));
export const rememberTags = (tenantId: string, data: TagTabData) =>
  cache.set(keyOf(tenantId), data);

function forgetTags(): void {
  cache.clear();
}

registerSessionPart({ name: 'tags', ends: ['sign-out'], drop: forgetTags });

export const resetTagsForTests = forgetTags;

const crm = () => dataClient.crm;

export const loadTags = (tenantId: string, serviceNumberId: string) =>
  crm().listTagCloudSnapshotWithSync({ tenantId, serviceNumberId });

export interface TagDraft {
  name: string;
  description: string;
  color: string;
}

export type TagWriteOutcome =
  { ok: true; labelId: string } | { ok: false; problem: TagFormProblem | 'failed' };

export async function createTag(
  draft: TagDraft,
  serviceNumberId: string,
  tags: readonly TagCloudTag[],
): Promise<TagWriteOutcome> {
  const problem = createProblemOf(draft.name, serviceNumberId, tags);
  if (problem) return { ok: false, problem };
  const created = await crm()
    .createLabel({
      name: draft.name.trim(),
      description: draft.description.trim(),
      color: draft.color,
      serviceNumberId,
    })
    .catch(() => null);
  return created?.id ? { ok: true, labelId: created.id } : { ok: false, problem: 'failed' };
}

export async function updateTag(
  labelId: string,
  draft: TagDraft,
  tags: readonly TagCloudTag[],
): Promise<TagWriteOutcome> {
  const problem = editProblemOf(draft.name, labelId, tags);
  if (problem) return { ok: false, problem };
  const done = await crm()
    .updateLabel({
      labelId,
      name: draft.name.trim(),
      description: draft.description.trim(),
      color: draft.color,
    })
    .catch(() => false);
  return done ? { ok: true, labelId } : { ok: false, problem: 'failed' };
}

export const deleteTag = (labelId: string) =>
  crm()
    .deleteLabel({ labelId })
    .catch(() => false);

export const removeCustomerFromTag = (labelId: string, contactId: string) =>
  crm()
    .removeLabelFromCustomer({ labelId, contactId })
    .catch(() => false);
