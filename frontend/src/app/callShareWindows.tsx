// The two call-share windows render their own pages, loaded on demand; nothing else of the
// application starts there. The call feature registers the pages' loaders.
import { lazy, Suspense, useMemo, type ComponentType } from 'react';
import { createLogger } from '@/lib/logger';
import type { CallShareLabel } from './windowLabel';

const log = createLogger('WindowRouting');

export type CallShareWindowLoader = () => Promise<{ default: ComponentType }>;

/** `ScreenShareControlWindow` and `ScreenShareMembersWindow`, by window label. */
export const callShareWindowLoaders: Partial<Record<CallShareLabel, CallShareWindowLoader>> = {};

export function CallShareWindow({ label }: { label: CallShareLabel }) {
  const loader = callShareWindowLoaders[label];
  const Page = useMemo(() => (loader ? lazy(loader) : null), [loader]);
  if (!Page) {
    log.warn(`no page is registered for the window ${label}`);
    return null;
  }
  return (
    <Suspense fallback={null}>
      <Page />
    </Suspense>
  );
}
