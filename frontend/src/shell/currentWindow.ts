// The framework's handle on the window this page runs in, for the pages that place their own window
// (the widget pages): position, size, monitors and scale factor.
export { getCurrentWindow, PhysicalPosition } from '@lumo/page-api';
export type { Monitor } from '@lumo/page-api';

/** Opens or closes the developer tools of this page's web view. */
export async function toggleWebviewDevtools(): Promise<void> {
  const { getCurrentWebview } = await import('@lumo/page-api');
  await getCurrentWebview().toggleDevtools();
}
