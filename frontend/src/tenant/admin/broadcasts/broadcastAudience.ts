// The labels a broadcast can go to: the service number's labels that have customers, with the
// VIP audience first when it has customers (under a placeholder id until its label id is known).
import type { TagCloudSnapshot, VipAudience } from '@/crm/crmTypes';
import { VIP_COLOUR, VIP_PLACEHOLDER_ID, type AudienceLabel } from './broadcastForm';

export function audienceLabelsOf(
  snapshot: TagCloudSnapshot,
  vip: VipAudience | null,
): AudienceLabel[] {
  const labels: AudienceLabel[] = snapshot.tags
    .filter((tag) => tag.customerIds.length > 0 && tag.id !== vip?.labelId)
    .map((tag) => ({
      id: tag.id,
      name: tag.name,
      color: tag.color ?? '#2563eb',
      customerIds: [...tag.customerIds],
      count: tag.customerIds.length,
    }));
  if (vip && vip.totalCount > 0) {
    labels.unshift({
      id: vip.labelId || VIP_PLACEHOLDER_ID,
      name: 'VIP',
      color: VIP_COLOUR,
      customerIds: [...vip.customerIds],
      count: vip.totalCount,
    });
  }
  return labels;
}

/** Labels chosen before the VIP id was known point at it once it is. */
export const withVipId = (labelIds: readonly string[], vipLabelId: string | null): string[] =>
  vipLabelId ? labelIds.map((id) => (id === VIP_PLACEHOLDER_ID ? vipLabelId : id)) : [...labelIds];
