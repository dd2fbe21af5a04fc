// The label cloud: labels by customer count with size, opacity, stacking and a jitter that is
// the same on every render, the customers of the active label in windows of 12, and the checks
// of creating and editing a label.
import type { TagCloudCustomer, TagCloudTag } from '@/crm/crmTypes';

export const TAG_PALETTE = [
  '#2563eb',
  '#0ea5e9',
  '#22c55e',
  '#f97316',
  '#6366f1',
  '#ec4899',
  '#14b8a6',
  '#f59e0b',
] as const;
export const DEFAULT_TAG_COLOUR = TAG_PALETTE[0];
export const TAG_LIMIT = 50;
export const CUSTOMER_WINDOW = 12;
export const COLLAPSE_AFTER = 18;

export interface CloudItem {
  tag: TagCloudTag;
  fontSize: number;
  opacity: number;
  zIndex: number;
  rotate: number;
  shiftX: number;
  shiftY: number;
}

const codeUnitSum = (text: string) => {
  let sum = 0;
  for (let i = 0; i < text.length; i += 1) sum += text.charCodeAt(i);
  return sum;
};

export function cloudItemsOf(tags: readonly TagCloudTag[]): CloudItem[] {
  const sorted = [...tags].sort((a, b) => b.customerIds.length - a.customerIds.length);
  const max = Math.max(sorted[0]?.customerIds.length ?? 0, 1);
  return sorted.map((tag, rank) => {
    const r = tag.customerIds.length / max;
    const h = codeUnitSum(`${tag.id}-${rank}`);
    return {
      tag,
      fontSize: 14 + 14 * r,
      opacity: 0.72 + 0.28 * r,
      zIndex: 10 + Math.round(10 * r),
      rotate: (h % 9) - 4,
      shiftX: ((h % 17) - 8) * 0.8,
      shiftY: ((h % 13) - 6) * 0.8,
    };
  });
}

export const customerName = (customer: TagCloudCustomer) => customer.remarkName || customer.name;

/** The active label's customers matching the filter (the label's own name matches them all). */
export function filterTagCustomers(tag: TagCloudTag, filter: string): TagCloudCustomer[] {
  const wanted = filter.trim().toLowerCase();
  if (!wanted || tag.name.toLowerCase().includes(wanted)) return [...tag.customers];
  return tag.customers.filter(
    (customer) =>
      customer.name.toLowerCase().includes(wanted) ||
      (customer.remarkName ?? '').toLowerCase().includes(wanted),
  );
}

/** Preferred, else previous, else the first label. */
export function activeTagId(
  tags: readonly TagCloudTag[],
  preferred: string | null,
  previous: string | null,
): string | null {
  const has = (id: string | null) => !!id && tags.some((tag) => tag.id === id);
  if (has(preferred)) return preferred;
  if (has(previous)) return previous;
  return tags[0]?.id ?? null;
}

export type TagFormProblem = 'nameRequired' | 'noServiceNumber' | 'duplicate' | 'limit';

const normal = (name: string) => name.trim().toLowerCase();

export function createProblemOf(
  name: string,
  serviceNumberId: string,
  tags: readonly TagCloudTag[],
): TagFormProblem | null {
  if (!name.trim()) return 'nameRequired';
  if (!serviceNumberId) return 'noServiceNumber';
  if (tags.some((tag) => normal(tag.name) === normal(name))) return 'duplicate';
  if (tags.length >= TAG_LIMIT) return 'limit';
  return null;
}

export function editProblemOf(
  name: string,
  labelId: string,
  tags: readonly TagCloudTag[],
): TagFormProblem | null {
  if (!name.trim()) return 'nameRequired';
  if (tags.some((tag) => tag.id !== labelId && normal(tag.name) === normal(name)))
    return 'duplicate';
  return null;
}
