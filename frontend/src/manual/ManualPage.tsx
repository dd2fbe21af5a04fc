// The user manual, opened from the tenant panel's help entry: the embedded manual page
// (manual/document.html, built from manual/document.md) in the view's area, beside the sidebar.
import { useTranslation } from 'react-i18next';

/** The manual page's address, relative to the application's page. */
export const MANUAL_DOCUMENT = 'manual/document.html';

export default function ManualPage() {
  const { t } = useTranslation('layout');
  return (
    <section aria-label={t('manual.title')} className="flex h-full min-h-0 flex-col bg-slate-50">
      <header className="border-b border-slate-200 bg-white px-4 py-3">
        <h1 className="text-base font-semibold text-slate-800">{t('manual.title')}</h1>
      </header>
      <iframe
        title={t('manual.title')}
        src={MANUAL_DOCUMENT}
        data-testid="manual-document"
        className="min-h-0 w-full flex-1 border-0"
      />
    </section>
  );
}
