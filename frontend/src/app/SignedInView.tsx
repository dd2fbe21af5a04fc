// A signed-in view in the application shell with the tenant sidebar. It loads apart from the
// start order, so a start that ends on the login page carries none of the signed-in screens.
import { Suspense } from 'react';
import type { AppView } from '@/host/views';
import { Sidebar } from '@/tenant/ui/Sidebar';
import { AppShell } from './AppShell';
import { screenOfView } from './viewScreens';

export default function SignedInView({ view }: { view: AppView }) {
  const Screen = screenOfView(view);
  // A view whose screen has not landed leaves its area empty.
  return (
    <AppShell sidebar={<Sidebar />}>
      <Suspense fallback={null}>{Screen ? <Screen /> : null}</Suspense>
    </AppShell>
  );
}
