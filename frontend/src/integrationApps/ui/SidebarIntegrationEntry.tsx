// The sidebar's entry to "/integration-apps", shown to a tenant owner whose tenant has
// integration apps.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router-dom';
import { buildViewPath } from '@/host/views';
import { createLogger } from '@/lib/logger';
import { integrationAppsApi } from '../integrationAppsApi';

const log = createLogger('IntegrationApps');

export function SidebarIntegrationEntry({
  tenantId,
  current,
}: {
  tenantId: string;
  current: boolean;
}) {
  const { t } = useTranslation('integration');
  const navigate = useNavigate();
  const [hasApps, setHasApps] = useState(false);

  useEffect(() => {
    let live = true;
    setHasApps(false);
    Promise.resolve()
      .then(() => integrationAppsApi().list(tenantId))
      .then((apps) => live && setHasApps(apps.length > 0))
      .catch((error: unknown) => log.warn('sidebar list failed', error));
    return () => {
      live = false;
    };
  }, [tenantId]);

  if (!hasApps) return null;
  return (
    <button
      type="button"
      data-nav="integration-apps"
      aria-current={current ? 'page' : undefined}
      onClick={() => navigate(buildViewPath('integration-apps'))}
      className="relative w-12 rounded px-1 py-2 text-xs hover:bg-slate-200 aria-[current=page]:bg-slate-200"
    >
      {t('apps.title')}
    </button>
  );
}
