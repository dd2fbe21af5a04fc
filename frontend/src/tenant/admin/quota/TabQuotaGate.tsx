// The quota gate as the broadcast and tags tabs take it: decided once when shown, it lets the form
// open at once or shows the confirmation or reminder first.
import { useEffect, useState } from 'react';
import type { QuotaGateProps } from '../quotaGate';
import { resolveQuotaGate, type QuotaGateDecision } from './quotaGate';
import { QuotaGateDialog } from './QuotaGateDialog';

export function TabQuotaGate(props: QuotaGateProps) {
  const { kind, overview, proceed } = props;
  const [decision, setDecision] = useState<Exclude<QuotaGateDecision, { kind: 'open' }> | null>(
    null,
  );
  useEffect(() => {
    let live = true;
    void resolveQuotaGate(kind, overview).then((next) => {
      if (!live) return;
      if (next.kind === 'open') proceed();
      else setDecision(next);
    });
    return () => {
      live = false;
    };
    // decided once per showing: later overview updates do not ask again
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  if (!decision) return null;
  return (
    <QuotaGateDialog
      decision={decision}
      canOpenQuota={props.canOpenQuota}
      onConfirm={proceed}
      onOpenQuota={props.openQuota}
      onClose={props.cancel}
    />
  );
}
