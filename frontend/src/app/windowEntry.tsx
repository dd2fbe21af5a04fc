// Routes a window to its page by its label before anything of the application starts.
import { createRoot } from 'react-dom/client';
import { prepareI18n } from '@/i18n';
import { isCallShareLabel } from '@/host/screens';
import { getWindowLabel } from '@/shell';
import { CallShareWindow } from './callShareWindows';
import { setCurrentWindowLabel } from './windowLabel';

export type WindowEntry = 'call-share' | 'app';

export async function routeWindow(
  element: HTMLElement,
  startApp: (element: HTMLElement) => Promise<void>,
): Promise<WindowEntry> {
  // The start language's texts load (when it is not the default one) beside the label's request.
  const [label] = await Promise.all([getWindowLabel(), prepareI18n()]);
  setCurrentWindowLabel(label);
  if (isCallShareLabel(label)) {
    createRoot(element).render(<CallShareWindow label={label} />);
    return 'call-share';
  }
  await startApp(element);
  return 'app';
}
