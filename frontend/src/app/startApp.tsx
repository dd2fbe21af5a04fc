// Entry of the window "main": the loading screen first, then the start order loaded on demand.
import { createRoot } from 'react-dom/client';
import { I18nextProvider } from 'react-i18next';
import { getI18n } from '@/i18n';
import { LoadingScreen } from './LoadingScreen';

export async function startApp(element: HTMLElement): Promise<void> {
  // Asked before the first render, so the fetch overlaps the loading screen's drawing.
  const bootstrap = import('./bootstrap');
  const root = createRoot(element);
  root.render(
    <I18nextProvider i18n={getI18n()}>
      <LoadingScreen messageKey="common:loadingScreen.initializingDataLayer" />
    </I18nextProvider>,
  );
  const { bootstrapApp } = await bootstrap;
  await bootstrapApp(root);
}
