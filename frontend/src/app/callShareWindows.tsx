// The two call-share windows render their own pages, loaded on demand; nothing else of the
// application starts there. The call feature registers the pages' loaders in host/.
import { lazy, Suspense, useMemo } from 'react';
import { callShareWindowLoaderOf, type CallShareLabel } from '@/host/screens';
import { createLogger } from '@/lib/logger';

const log = createLogger('WindowRouting');

export function CallShareWindow({ label }: { label: CallShareLabel }) {
  const loader = callShareWindowLoaderOf(label);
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
