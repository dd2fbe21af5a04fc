// The tenant panel: the current tenant, the other tenants to switch to, joining by invitation
// code, and the menu (quick settings, the user manual, updates, problem report, about, local
// database panel, logout).
import * as Dialog from '@radix-ui/react-dialog';
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router-dom';
import { appVersionInfo } from '@/api/versionInfo';
import { VIEW_PATHS } from '@/host/views';
import { logoutUser } from '@/auth/authSession';
import { useAuthStore } from '@/auth/authStore';
import { createLogger } from '@/lib/logger';
import { useQuickSettingsStore } from '@/settings/quickSettingsStore';
import { checkAndPromptManually } from '@/update/versionCheck';
import { SmallDialog } from '@/ui/SmallDialog';
import { roleOf } from '../tenantContext';
import { badgeText, tenantDisplayOf } from '../tenantDisplay';
import { refreshTenantSnapshot, switchToTenant, useTenantSwitchStore } from '../tenantSwitch';
import { JoinTeamDialog } from './JoinTeamDialog';
import { ReportIssueDialog } from './ReportIssueDialog';
import { TenantAvatar } from './TenantAvatar';

const log = createLogger('SidebarUnread');

export function aboutVersionText(version: string, build: string): string {
  const trimmed = build.trim();
  return !trimmed || trimmed === 'N/A' ? `Ver ${version}` : `Ver ${version} build ${trimmed}`;
}

type Sub = null | 'join' | 'report' | 'about' | 'logout';

export function TenantPanel({ open, onClose }: { open: boolean; onClose(): void }) {
  const { t } = useTranslation('layout');
  const navigate = useNavigate();
  const context = useAuthStore((state) => state.tenantContext);
  const switching = useTenantSwitchStore((state) => state.switching);
  const [sub, setSub] = useState<Sub>(null);

  useEffect(() => {
    if (!open) return;
    refreshTenantSnapshot().catch((error: unknown) =>
      log.warn('refreshTenantSnapshot failed', error),
    );
  }, [open]);

  if (!context) return null;
  const current = context.tenants.find((tenant) => tenant.id === context.currentTenantId) ?? null;
  const others = context.tenants.filter((tenant) => tenant.id !== context.currentTenantId);

  const choose = (tenantId: string) => {
    onClose();
    void switchToTenant(tenantId);
  };

  return (
    <>
      <Dialog.Root open={open} onOpenChange={(next) => !next && onClose()}>
        <Dialog.Portal>
          <Dialog.Overlay className="fixed inset-0 z-30 bg-black/20" />
          <Dialog.Content
            aria-describedby={undefined}
            className="fixed inset-y-0 left-0 z-30 flex w-80 flex-col gap-4 overflow-y-auto bg-white p-4 shadow-xl"
          >
            <Dialog.Title className="text-base font-semibold">{t('switcher.title')}</Dialog.Title>
            {current && (
              <section aria-label={t('switcher.current')} className="flex items-center gap-3">
                <TenantAvatar tenant={current} size={48} />
                <div className="min-w-0">
                  <p className="truncate font-medium">{tenantDisplayOf(current).name}</p>
                  <span
                    data-role={roleOf(current, context)}
                    className="rounded bg-slate-100 px-1.5 text-xs text-slate-600"
                  >
                    {t(`switcher.roles.${roleOf(current, context)}`)}
                  </span>
                </div>
              </section>
            )}
            <section aria-label={t('switcher.otherTenants')} className="flex flex-col gap-1">
              {others.length === 0 ? (
                <div className="flex flex-col items-start gap-2 text-sm text-slate-600">
                  <p>{t('joinTeam.emptyTitle')}</p>
                  <button
                    type="button"
                    onClick={() => setSub('join')}
                    className="text-sky-700 underline"
                  >
                    {t('joinTeam.entry')}
                  </button>
                </div>
              ) : (
                <>
                  {others.map((tenant) => {
                    const badge = badgeText(tenant.unreadCount);
                    return (
                      <button
                        key={tenant.id}
                        type="button"
                        disabled={switching}
                        data-tenant-id={tenant.id}
                        onClick={() => choose(tenant.id)}
                        className="flex items-center gap-3 rounded p-2 text-left hover:bg-slate-100 disabled:opacity-50"
                      >
                        <TenantAvatar tenant={tenant} size={36} />
                        <span className="min-w-0 flex-1">
                          <span className="block truncate text-sm">
                            {tenantDisplayOf(tenant).name}
                          </span>
                          <span
                            data-role={roleOf(tenant, context)}
                            className="text-xs text-slate-500"
                          >
                            {t(`switcher.roles.${roleOf(tenant, context)}`)}
                          </span>
                        </span>
                        {badge && (
                          <span className="rounded-full bg-red-500 px-1.5 text-xs text-white">
                            {badge}
                          </span>
                        )}
                      </button>
                    );
                  })}
                  <button
                    type="button"
                    onClick={() => setSub('join')}
                    className="self-start text-sm text-sky-700 underline"
                  >
                    {t('joinTeam.entry')}
                  </button>
                </>
              )}
            </section>
            <ul className="flex flex-col gap-1 border-t pt-3 text-sm">
              <MenuItem
                onClick={() => {
                  onClose();
                  useQuickSettingsStore.getState().show();
                }}
              >
                {t('switcher.settingsModal.title')}
              </MenuItem>
              <MenuItem
                onClick={() => {
                  onClose();
                  navigate(VIEW_PATHS.manual);
                }}
              >
                {t('switcher.help')}
              </MenuItem>
              <MenuItem
                onClick={() => {
                  onClose();
                  void checkAndPromptManually();
                }}
              >
                {t('switcher.checkUpdates')}
              </MenuItem>
              <MenuItem onClick={() => setSub('report')}>{t('switcher.reportIssue')}</MenuItem>
              <MenuItem onClick={() => setSub('about')}>{t('switcher.about')}</MenuItem>
              <MenuItem
                onClick={() => {
                  onClose();
                  navigate('/devtools/db');
                }}
              >
                {t('switcher.sqliteDebug')}
              </MenuItem>
              <MenuItem danger onClick={() => setSub('logout')}>
                {t('switcher.logout')}
              </MenuItem>
            </ul>
          </Dialog.Content>
        </Dialog.Portal>
      </Dialog.Root>

      <JoinTeamDialog
        open={sub === 'join'}
        onClose={() => setSub(null)}
        onJoined={(tenantId) => {
          setSub(null);
          choose(tenantId);
        }}
      />
      <ReportIssueDialog open={sub === 'report'} onClose={() => setSub(null)} />
      <SmallDialog open={sub === 'about'} title={t('switcher.about')} onClose={() => setSub(null)}>
        <p className="font-medium">{appVersionInfo.appName}</p>
        <p className="text-sm text-slate-600">
          {aboutVersionText(appVersionInfo.version, appVersionInfo.build)}
        </p>
      </SmallDialog>
      <SmallDialog
        open={sub === 'logout'}
        title={t('switcher.logoutDialog.title')}
        onClose={() => setSub(null)}
      >
        <p className="text-sm">{t('switcher.logoutDialog.message')}</p>
        <div className="flex justify-end gap-2">
          <button
            type="button"
            onClick={() => setSub(null)}
            className="rounded border px-3 py-1.5 text-sm"
          >
            {t('switcher.logoutDialog.cancel')}
          </button>
          <button
            type="button"
            onClick={() => {
              setSub(null);
              onClose();
              void logoutUser((path, options) => navigate(path, options));
            }}
            className="rounded bg-red-600 px-3 py-1.5 text-sm text-white"
          >
            {t('switcher.logoutDialog.confirm')}
          </button>
        </div>
      </SmallDialog>
    </>
  );
}

function MenuItem(props: { onClick(): void; danger?: boolean; children: React.ReactNode }) {
  return (
    <li>
      <button
        type="button"
        onClick={props.onClick}
        className={
          props.danger
            ? 'w-full rounded p-2 text-left text-red-600 hover:bg-red-50'
            : 'w-full rounded p-2 text-left hover:bg-slate-100'
        }
      >
        {props.children}
      </button>
    </li>
  );
}
