// The sidebar's task count against the in-process dev platform, signed in as the demo owner: a
// statistics answer asked for before the local task total was published and received after it
// never brings back the count from before.
import { act, waitFor } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { withDevPlatform } from '@/auth/testSupport';
import { useTenantStore } from '@/tenant/tenantStore';
import { Sidebar } from '@/tenant/ui/Sidebar';
import { renderWithProviders } from '@/test/render';
import { taskRepository } from './taskNamespace';
import { signedInOwnerWithTasks } from './testSupport';

const devPlatform = withDevPlatform();

const taskBadge = () => Number(document.querySelector('[data-badge="task"]')?.textContent || 0);

/** Holds the answer of the next statistics request until released; tells when it was asked. */
function holdNextStatistics(): { asked: Promise<void>; release: () => void } {
  const inner = globalThis.fetch;
  let release!: () => void;
  const released = new Promise<void>((resolve) => (release = resolve));
  let noticed!: () => void;
  const asked = new Promise<void>((resolve) => (noticed = resolve));
  let held = false;
  vi.stubGlobal('fetch', async (input: RequestInfo | URL, init?: RequestInit) => {
    const response = await inner(input, init);
    if (!held && String(init?.body ?? '').includes('TenantUnreadStatistics')) {
      held = true;
      noticed();
      await released;
    }
    return response;
  });
  return { asked, release };
}

/** Resolves at the next change of the tenant store (a statistics answer applied). */
const nextTenantChange = () =>
  new Promise<void>((resolve) => {
    const stop = useTenantStore.subscribe(() => {
      stop();
      resolve();
    });
  });

describe('the sidebar task count', { timeout: 60000 }, () => {
  it('keeps the local total over a statistics answer asked for before it', async () => {
    await signedInOwnerWithTasks(devPlatform());
    const local = await taskRepository().unreadTotal();
    expect(local).toBeGreaterThan(0);

    const hold = holdNextStatistics();
    renderWithProviders(<Sidebar />);
    await hold.asked;
    // the local total, read after the statistics were asked for
    await act(async () => {
      expect(await taskRepository().publishUnreadTotal()).toBe(local);
    });
    await waitFor(() => expect(taskBadge()).toBe(local));

    // the early answer (the platform counts no task unread) comes last and is dropped
    const applied = nextTenantChange();
    await act(async () => {
      hold.release();
      await applied;
    });
    await act(async () => undefined);
    expect(taskBadge()).toBe(local);
  });
});
