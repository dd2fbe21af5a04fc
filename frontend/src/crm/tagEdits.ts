// Applying a customer's staged tag edits: the 50-label limit for new names first, then each added
// name created when missing and checked against the 100-customer limit, the bindings, and the
// removals. Any refused step stops the rest.
import type { CrmLabel } from './crmTypes';
import { LABEL_LIMIT, LABEL_USAGE_LIMIT, type LabelRepository } from './labelRepository';

export type TagEditOutcome =
  | { kind: 'saved' }
  | { kind: 'stopped' }
  | { kind: 'tenantLimitReached'; count: number }
  | { kind: 'usageLimitReached'; name: string; count: number };

const normal = (name: string) => name.trim().toLowerCase();

export async function applyTagEdits(
  labels: Pick<
    LabelRepository,
    | 'listAvailableLabels'
    | 'getLocalLabelCount'
    | 'createLabel'
    | 'getLabelUsageCount'
    | 'addLabelsToCustomer'
    | 'removeLabelFromCustomer'
  >,
  input: { contactId: string; current: CrmLabel[]; staged: string[] },
): Promise<TagEditOutcome> {
  const currentNames = new Set(input.current.map((label) => normal(label.name)));
  const stagedNames = new Map<string, string>();
  for (const name of input.staged) {
    if (name.trim()) stagedNames.set(normal(name), name.trim());
  }
  const added = [...stagedNames].filter(([key]) => !currentNames.has(key)).map(([, name]) => name);
  const removed = input.current.filter((label) => !stagedNames.has(normal(label.name)));

  const available = await labels.listAvailableLabels();
  const byName = new Map(available.map((label) => [normal(label.name), label]));
  const newNames = added.filter((name) => !byName.has(normal(name)));
  if (newNames.length > 0) {
    const count = await labels.getLocalLabelCount();
    if (count + newNames.length > LABEL_LIMIT) {
      return { kind: 'tenantLimitReached', count: LABEL_LIMIT };
    }
  }
  const labelIds: string[] = [];
  for (const name of added) {
    const label = byName.get(normal(name)) ?? (await labels.createLabel({ name }));
    if (!label) return { kind: 'stopped' };
    if ((await labels.getLabelUsageCount(label.id)) >= LABEL_USAGE_LIMIT) {
      return { kind: 'usageLimitReached', name: label.name, count: LABEL_USAGE_LIMIT };
    }
    labelIds.push(label.id);
  }
  if (labelIds.length > 0) {
    const bound = await labels.addLabelsToCustomer({ contactId: input.contactId, labelIds });
    if (!bound) return { kind: 'stopped' };
  }
  for (const label of removed) {
    const unbound = await labels.removeLabelFromCustomer({
      labelId: label.id,
      contactId: input.contactId,
    });
    if (!unbound) return { kind: 'stopped' };
  }
  return { kind: 'saved' };
}
