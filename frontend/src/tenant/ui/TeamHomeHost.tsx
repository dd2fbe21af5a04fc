// The team home opened from the sidebar: the tenant administration of the current tenant in the
// messages view, for every tenant, with or without a team room.
import { useTranslation } from 'react-i18next';
import { TenantManagementPanel } from '../admin';

export function TeamHomeHost({ onClose }: { onClose(): void }) {
  const { t } = useTranslation('layout');
  return (
    <section
      aria-label={t('sidebar.nav.teamHome')}
      className="absolute inset-0 z-20 flex flex-col bg-white"
      data-testid="team-home-host"
    >
      <div className="flex h-12 shrink-0 items-center border-b px-4">
        <h2 className="flex-1 text-sm font-medium">{t('sidebar.nav.teamHome')}</h2>
        <button type="button" className="text-xs text-slate-500" onClick={onClose}>
          {t('sidebar.teamHome.close')}
        </button>
      </div>
      <div className="min-h-0 flex-1 overflow-y-auto">
        <TenantManagementPanel host="home" />
      </div>
    </section>
  );
}
