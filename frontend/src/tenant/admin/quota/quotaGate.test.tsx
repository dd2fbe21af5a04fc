import { screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { renderWithProviders } from '@/test/render';
import { normalizeQuotaOverview, type QuotaOverview } from '../quotaOverview';
import { quotaGateOf, type QuotaGateKind } from './quotaGate';
import { useQuotaGate } from './QuotaGateDialog';

const overview = (code: string, item: Record<string, unknown>, authorized = false) =>
  normalizeQuotaOverview({ authorized, items: [{ code, ...item }] });

describe('quota gate', () => {
  // [kind, code, item, authorized, decision]
  it.each([
    ['broadcast', 'BROADCAST_LIMIT', { used: 10, limit: 100 }, false, 'open'],
    ['broadcast', ' broadcast_limit ', { used: 100, limit: 100 }, false, 'remind'],
    ['broadcast', 'BROADCAST_LIMIT', { used: 100, limit: 100 }, true, 'confirm'],
    ['broadcast', 'BROADCAST_LIMIT', { used: 1, limit: 100, status: 'OverLimit' }, true, 'confirm'],
    ['broadcast', 'BROADCAST_LIMIT', { used: 1, limit: 100, status: '已超額' }, false, 'remind'],
    ['broadcast', 'BROADCAST_LIMIT', { usageRate: 100 }, false, 'remind'],
    ['broadcast', 'BROADCAST_LIMIT', { remaining: 0 }, false, 'remind'],
    [
      'broadcast',
      'BROADCAST_LIMIT',
      { used: 1, limit: 100, chargePolicyType: 'PointDeduct' },
      true,
      'confirm',
    ],
    ['broadcast', 'TAG_LIMIT', { used: 100, limit: 100 }, false, 'open'],
    ['label', 'TAG_LIMIT', { used: 49, limit: 50, chargePolicyType: 'pointdeduct' }, false, 'open'],
    [
      'label',
      'TAG_LIMIT',
      { used: 49, limit: 50, status: 'Exceeded', usageRate: 120 },
      false,
      'open',
    ],
    ['label', 'TAG_LIMIT', { used: 50, limit: 50 }, false, 'remind'],
    ['label', 'TAG_LIMIT', { remaining: -1 }, true, 'confirm'],
    ['label', 'BROADCAST_LIMIT', { used: 50, limit: 50 }, true, 'open'],
  ])('%s with %s %j, authorised %s → %s', (kind, code, item, authorized, decision) => {
    expect(quotaGateOf(kind as QuotaGateKind, overview(code, item, authorized)).kind).toBe(
      decision,
    );
  });

  function Harness(props: {
    canOpenQuota: boolean;
    overview: QuotaOverview;
    proceed(): void;
    openQuota(): void;
  }) {
    const { gate, dialog } = useQuotaGate(props);
    return (
      <>
        <button type="button" onClick={() => void gate('label', props.overview, props.proceed)}>
          create
        </button>
        {dialog}
      </>
    );
  }

  it('confirms, reminds with the way to the quota tab, or tells a member to ask', async () => {
    const over = {
      used: 50,
      limit: 50,
      chargePolicyLabel: '超額扣點',
      pointDeductUnitPrice: 12,
      unit: '個',
    };
    const proceed = vi.fn();
    const openQuota = vi.fn();
    const view = renderWithProviders(
      <Harness
        canOpenQuota
        overview={overview('TAG_LIMIT', over, true)}
        proceed={proceed}
        openQuota={openQuota}
      />,
    );
    await userEvent.click(screen.getByRole('button', { name: 'create' }));
    const confirm = screen.getByRole('dialog', { name: '超出配額' });
    expect(confirm).toHaveTextContent('50個');
    expect(confirm).toHaveTextContent('超額扣點');
    expect(confirm).toHaveTextContent('12 點');
    await userEvent.click(screen.getByRole('button', { name: '確認並繼續' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(proceed).toHaveBeenCalledTimes(1);

    view.rerender(
      <Harness
        canOpenQuota
        overview={overview('TAG_LIMIT', over)}
        proceed={proceed}
        openQuota={openQuota}
      />,
    );
    await userEvent.click(screen.getByRole('button', { name: 'create' }));
    await userEvent.click(screen.getByRole('button', { name: '前往我的配額' }));
    expect(openQuota).toHaveBeenCalledTimes(1);
    expect(proceed).toHaveBeenCalledTimes(1);

    view.rerender(
      <Harness
        canOpenQuota={false}
        overview={overview('TAG_LIMIT', over)}
        proceed={proceed}
        openQuota={openQuota}
      />,
    );
    await userEvent.click(screen.getByRole('button', { name: 'create' }));
    expect(screen.getByRole('dialog', { name: '需管理員授權' })).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: '前往我的配額' })).toBeNull();
    await userEvent.click(screen.getByRole('button', { name: '我知道了' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(proceed).toHaveBeenCalledTimes(1);
  });
});
