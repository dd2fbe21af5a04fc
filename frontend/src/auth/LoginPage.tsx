// The login page ("/login"): QR mode, remembered mode and the phone path.
import { useCallback, useEffect, useLayoutEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate, useSearchParams } from 'react-router-dom';
import { toast } from 'sonner';
import { appEnvironment } from '@/api/environment';
import { takeForceOfflineReason } from '@/api/sessionLoss';
import { preloadSignedInViews } from '@/host/screens';
import { createLogger } from '@/lib/logger';
import { reportFirstScreenDrawn, reportFirstScreenOnceDrawn } from '@/shell';
import { PhoneLogin } from './PhoneLogin';
import { useAuthStore } from './authStore';
import { sessionHooks } from './sessionHooks';
import { QR_SIZE_PX } from './loginQr';
import { useQrLogin, useRememberedLogin } from './useLoginPolling';

export type LoginMode = 'scan' | 'remembered' | 'phone';

type Notice = { key?: string; text?: string } | null;

const log = createLogger('LoginPage');

/**
 * Called when `what` is committed to the page (a layout effect: the frame callback then belongs
 * to the very frame that draws it, not to one after it). Once that frame has been drawn: logs it
 * (start-up timings read these lines), tells the shell the first screen is up, then loads the
 * signed-in screens in the background, off the start's own path.
 */
function whenDrawn(what: string): void {
  requestAnimationFrame(() =>
    setTimeout(() => {
      log.info(what);
      reportFirstScreenDrawn();
      preloadSignedInViews().catch((error: unknown) =>
        log.warn('signed-in screens did not load ahead', error),
      );
    }, 0),
  );
}

export const FORCED_LOGOUT_TEXT = '登入狀態已失效，請重新掃碼登入';

/** Ctrl or Command with Alt, Shift and 9 (the digit, the keypad 9 or the key giving "("). */
export function isPhoneLoginShortcut(event: KeyboardEvent): boolean {
  const nine =
    event.code === 'Digit9' || event.code === 'Numpad9' || event.key === '9' || event.key === '(';
  return (event.ctrlKey || event.metaKey) && event.altKey && event.shiftKey && nine;
}

function initialMode(): { mode: LoginMode; notice: Notice } {
  const reason = takeForceOfflineReason();
  if (reason !== null) return { mode: 'scan', notice: { text: FORCED_LOGOUT_TEXT } };
  return { mode: useAuthStore.getState().lastAccount ? 'remembered' : 'scan', notice: null };
}

function NoticeLine({ notice }: { notice: Notice }) {
  const { t } = useTranslation('auth');
  if (!notice) return null;
  return (
    <p role="alert" className="text-sm text-red-600">
      {notice.text ?? (notice.key ? t(notice.key) : '')}
    </p>
  );
}

function ScanLogin({ notice }: { notice: Notice }) {
  const { t } = useTranslation('auth');
  const qr = useQrLogin();
  const statusText =
    qr.status === 'loading'
      ? t('scanLogin.loading')
      : qr.status === 'scan'
        ? t('scanLogin.scanned')
        : qr.status === 'success'
          ? t('scanLogin.success')
          : t('scanLogin.hint');
  const failure = qr.error ?? (qr.status === 'start' || qr.status === 'loading' ? notice : null);
  // A QR code that cannot be had: its failure is this start's first screen.
  const failed = qr.error !== null;
  useEffect(() => {
    if (failed) reportFirstScreenOnceDrawn();
  }, [failed]);
  const shown = qr.drawing && qr.status !== 'reject' && qr.status !== 'error' ? qr.drawing : null;
  useLayoutEffect(() => {
    if (shown) whenDrawn('QR code shown');
  }, [shown]);
  return (
    <section data-login-mode="scan" className="flex flex-col items-center gap-3">
      <div
        style={{ width: QR_SIZE_PX, height: QR_SIZE_PX }}
        className="flex items-center justify-center"
      >
        {shown ? (
          <svg
            role="img"
            aria-label={t('scanLogin.qrAlt')}
            data-login-url={qr.url ?? ''}
            width={QR_SIZE_PX}
            height={QR_SIZE_PX}
            viewBox={`0 0 ${shown.side} ${shown.side}`}
            shapeRendering="crispEdges"
          >
            <path fill="#ffffff" d={`M0 0h${shown.side}v${shown.side}H0z`} />
            <path stroke="#000000" d={shown.darkPath} />
          </svg>
        ) : null}
      </div>
      <p data-qr-status={qr.status} className="text-sm text-slate-600">
        {statusText}
      </p>
      <NoticeLine notice={failure} />
      <button type="button" onClick={qr.refresh} className="text-sm text-sky-700 underline">
        {t('scanLogin.refresh')}
      </button>
    </section>
  );
}

function RememberedLogin({ onScan }: { onScan(notice: Notice): void }) {
  const { t } = useTranslation('auth');
  const account = useAuthStore((state) => state.lastAccount);
  const [error, setError] = useState<string | null>(null);
  const onError = useCallback(
    (text: string | null) => {
      const shown = text ?? t('rememberedLogin.status.error');
      setError(shown);
      toast.error(shown);
    },
    [t],
  );
  const remembered = useRememberedLogin({ fallBackToScan: onScan, onError });
  useEffect(() => {
    if (!account) onScan(null);
  }, [account, onScan]);
  const shownAccount = account?.accountId ?? null;
  useLayoutEffect(() => {
    if (shownAccount) whenDrawn('remembered account shown');
  }, [shownAccount]);
  if (!account) return null;
  const busy = remembered.status === 'loading' || remembered.status === 'scan';
  return (
    <section data-login-mode="remembered" className="flex flex-col items-center gap-3">
      <div
        className="flex h-16 w-16 items-center justify-center rounded-full bg-slate-200 text-xl"
        data-avatar-id={account.avatarId ?? ''}
      >
        {account.name.slice(0, 1) || '?'}
      </div>
      <p className="text-lg font-medium" data-remembered-account={account.accountId}>
        {account.name}
      </p>
      {remembered.status !== 'idle' && remembered.status !== 'error' && (
        <p className="text-sm text-slate-600">{t(`rememberedLogin.status.${remembered.status}`)}</p>
      )}
      {remembered.status === 'error' && error && (
        <p role="alert" className="text-sm text-red-600">
          {error}
        </p>
      )}
      <button
        type="button"
        disabled={busy}
        onClick={() => {
          setError(null);
          void remembered.start();
        }}
        className="rounded bg-sky-600 px-6 py-2 text-white disabled:opacity-50"
      >
        {t('rememberedLogin.login')}
      </button>
      <button
        type="button"
        onClick={() => {
          remembered.cancel();
          onScan(null);
        }}
        className="text-sm text-sky-700 underline"
      >
        {t('rememberedLogin.switchAccount')}
      </button>
    </section>
  );
}

export function LoginPage() {
  const { t } = useTranslation('auth');
  const navigate = useNavigate();
  const [params] = useSearchParams();
  const [{ mode, notice }, setView] = useState(() => {
    const start = initialMode();
    return params.get('mode') === 'scan' ? { ...start, mode: 'scan' as LoginMode } : start;
  });
  const authenticated = useAuthStore((state) => state.isAuthenticated);
  const initializing = useAuthStore((state) => state.isLoginInitializing);

  useEffect(() => {
    if (notice?.text === FORCED_LOGOUT_TEXT) toast.error(FORCED_LOGOUT_TEXT);
  }, [notice]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (isPhoneLoginShortcut(event)) {
        event.preventDefault();
        setView({ mode: 'phone', notice: null });
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  useEffect(() => {
    if (authenticated && !initializing && !sessionHooks().hasPendingDeepLink())
      navigate('/', { replace: true });
  }, [authenticated, initializing, navigate]);

  const showScan = useCallback((next: Notice) => setView({ mode: 'scan', notice: next }), []);

  return (
    <div
      className="relative flex h-full flex-col items-center justify-center gap-6 p-8"
      data-login-page={mode}
    >
      <h1 className="text-xl font-semibold">{t('loginPage.title')}</h1>
      {mode === 'scan' && <ScanLogin notice={notice} />}
      {mode === 'remembered' && <RememberedLogin onScan={showScan} />}
      {mode === 'phone' && <PhoneLogin onBack={() => showScan(null)} />}
      {mode === 'scan' && appEnvironment.enablePhoneLogin && (
        <button
          type="button"
          onClick={() => setView({ mode: 'phone', notice: null })}
          className="text-sm text-slate-600 underline"
        >
          {t('loginPage.phoneLogin')}
        </button>
      )}
      {initializing && (
        <div
          role="status"
          className="absolute inset-0 flex items-center justify-center bg-white/80 text-slate-700"
        >
          {t('loginPage.initializing')}
        </div>
      )}
    </div>
  );
}

export default LoginPage;
