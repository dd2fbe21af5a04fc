// The quota gate in front of creating a broadcast or a label: given the tab's quota overview (or
// none, to load it), it either lets the form open at once or asks first, and offers the quota tab
// when the viewer may open it.
import type { ComponentType } from 'react';
import type { QuotaOverview } from './quotaOverview';

export type QuotaGateKind = 'broadcast' | 'label';

export interface QuotaGateProps {
  kind: QuotaGateKind;
  overview: QuotaOverview | null;
  canOpenQuota: boolean;
  openQuota(): void;
  /** The form may open. */
  proceed(): void;
  /** The user stopped at the gate. */
  cancel(): void;
}

export type QuotaGate = ComponentType<QuotaGateProps>;
