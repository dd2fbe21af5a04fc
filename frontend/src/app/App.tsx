// The application of the window "main": texts, runtime effects, toasts and the hash router.
import { I18nextProvider } from 'react-i18next';
import { HashRouter } from 'react-router-dom';
import { Toaster } from 'sonner';
import { getI18n } from '@/i18n';
import { AppRoutes } from './routes';
import { useRuntimeEffects } from './runtimeEffects';

function RuntimeEffects() {
  useRuntimeEffects();
  return null;
}

export function App() {
  return (
    <I18nextProvider i18n={getI18n()}>
      <RuntimeEffects />
      <Toaster position="top-center" richColors />
      <HashRouter>
        <AppRoutes />
      </HashRouter>
    </I18nextProvider>
  );
}
