import { useTranslation } from 'react-i18next';

export function LoadingScreen({ messageKey }: { messageKey: string }) {
  const { t } = useTranslation();
  return (
    <div
      role="status"
      className="flex h-full flex-col items-center justify-center gap-2 text-slate-600"
    >
      <div className="h-8 w-8 animate-spin rounded-full border-4 border-brand border-t-transparent" />
      <p className="text-sm">{t(messageKey)}</p>
      <p className="text-xs text-slate-400">{t('common:loadingScreen.firstLaunchHint')}</p>
    </div>
  );
}
