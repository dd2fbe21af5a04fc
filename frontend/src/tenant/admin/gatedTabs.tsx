// The broadcast and tags tabs with the quota gate in front of their create forms.
import { BroadcastTab } from './broadcasts/BroadcastTab';
import { TabQuotaGate } from './quota/TabQuotaGate';
import { TagsTab } from './tags/TagsTab';
import type { TabContentProps } from './tabs';

export const GatedBroadcastTab = (props: TabContentProps) => (
  <BroadcastTab {...props} quotaGate={TabQuotaGate} />
);

export const GatedTagsTab = (props: TabContentProps) => (
  <TagsTab {...props} quotaGate={TabQuotaGate} />
);
