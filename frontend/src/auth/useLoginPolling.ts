// The polling of the login page's modes: QR (a fixed 2000 ms tick, skipped while a request runs)
// and remembered login (the next call scheduled after each answer). Both stop on unmount.
import { useCallback, useEffect, useRef, useState } from 'react';
import { appEnvironment } from '@/api/environment';
import { createLogger } from '@/lib/logger';
import { readyAuthApi } from './authApi';
import { commitAuthSession } from './authSession';
import { useAuthStore } from './authStore';
import { arrivedLoginQrAhead, newLoginQr, takeLoginQrAhead, type QrDrawing } from './loginQr';

export const LOGIN_POLL_MS = 2000;
const log = createLogger('LoginPage');

export type QrStatus = 'loading' | 'start' | 'scan' | 'reject' | 'success' | 'error';

const messageOf = (error: unknown) =>
  error instanceof Error ? error.message : String(error ?? '');
const isValidationMessage = (text: string) => text.startsWith('扫码登录返回数据不完整');

export interface QrLoginState {
  status: QrStatus;
  drawing: QrDrawing | null;
  url: string | null;
  /** An i18n key or a server text. */
  error: { key?: string; text?: string } | null;
  refresh(): void;
}

export function useQrLogin(): QrLoginState {
  // The code started with the start order, when it is already here, shows in the first render.
  const [arrived] = useState(arrivedLoginQrAhead);
  const [status, setStatus] = useState<QrStatus>(arrived ? 'start' : 'loading');
  const [drawing, setDrawing] = useState<QrDrawing | null>(arrived?.drawing ?? null);
  const [url, setUrl] = useState<string | null>(arrived?.url ?? null);
  const [error, setError] = useState<QrLoginState['error']>(null);
  const [generation, setGeneration] = useState(0);
  const showingArrived = useRef(arrived !== null);

  useEffect(() => {
    let stopped = false;
    let timer: ReturnType<typeof setInterval> | undefined;
    let inFlight = false;
    const stop = () => {
      stopped = true;
      if (timer) clearInterval(timer);
    };
    if (showingArrived.current) {
      // taken below like any code started ahead; what it sets is what the first render shows
      showingArrived.current = false;
    } else {
      setStatus('loading');
      setError(null);
      setDrawing(null);
    }
    (async () => {
      let onceToken: string;
      try {
        // The first code of the page may have been started with the start order.
        const code = await (takeLoginQrAhead() ??
          newLoginQr(async () => (await readyAuthApi()).requestQrCodeLogin()));
        onceToken = code.onceToken;
        if (stopped) return;
        setUrl(code.url);
        setDrawing(code.drawing);
        setStatus('start');
      } catch (failure) {
        if (stopped) return;
        log.warn('qr code generation failed', failure);
        setStatus('error');
        setError({ key: 'loginPage.qrCodeGenerationFailed' });
        return;
      }
      timer = setInterval(() => {
        if (stopped || inFlight) return;
        inFlight = true;
        readyAuthApi()
          .then((api) => api.loginWithQrCode({ onceToken }))
          .then(async (poll) => {
            if (stopped) return;
            if (poll.loginStatus === 'Reject') {
              stop();
              setStatus('reject');
              setError({ key: 'loginPage.scanRejected' });
            } else if (poll.session) {
              stop();
              setStatus('success');
              try {
                await commitAuthSession(poll.session);
              } catch (failure) {
                // the polling is over: a failed commit would otherwise leave "success" showing
                log.warn('qr code login commit failed', messageOf(failure));
                setStatus('error');
                setError({ key: 'loginPage.commitFailed' });
              }
            } else if (poll.loginStatus === 'Scan') {
              setStatus('scan');
            }
          })
          .catch((failure: unknown) => {
            if (stopped) return;
            stop();
            log.warn('qr code login polling failed', {
              env: appEnvironment.appEnv,
              server: appEnvironment.bffBaseUrl,
              onceToken: onceToken.slice(0, 8),
              error: messageOf(failure),
            });
            setStatus('error');
            const text = messageOf(failure);
            setError(
              isValidationMessage(text) ? { text } : { key: 'loginPage.scanStatusCheckFailed' },
            );
          })
          .finally(() => {
            inFlight = false;
          });
      }, LOGIN_POLL_MS);
    })();
    return stop;
  }, [generation]);

  const refresh = useCallback(() => setGeneration((value) => value + 1), []);
  return { status, drawing, url, error, refresh };
}

export type RememberedStatus = 'idle' | 'loading' | 'scan' | 'error';

export interface RememberedLoginOptions {
  /** Back to QR mode, with an i18n key or a server text to show. */
  fallBackToScan(message: { key?: string; text?: string } | null): void;
  onError(text: string | null): void;
}

export function useRememberedLogin({ fallBackToScan, onError }: RememberedLoginOptions) {
  const [status, setStatus] = useState<RememberedStatus>('idle');
  const run = useRef(0);

  useEffect(
    () => () => {
      run.current += 1;
    },
    [],
  );

  const cancel = useCallback(() => {
    run.current += 1;
    setStatus('idle');
  }, []);

  const start = useCallback(async () => {
    const state = useAuthStore.getState();
    const account = state.lastAccount;
    const token = state.token;
    if (!account || !token) {
      fallBackToScan(null);
      return;
    }
    const mine = ++run.current;
    const live = () => run.current === mine;
    setStatus('loading');
    let onceToken: string;
    try {
      const remembered = await (await readyAuthApi()).checkRememberMeLumo();
      if (!live()) return;
      onceToken = remembered.onceToken;
      setStatus(remembered.rememberMe ? 'loading' : 'scan');
    } catch (failure) {
      if (!live()) return;
      setStatus('idle');
      fallBackToScan({
        text: messageOf(failure) || undefined,
        key: 'rememberedLogin.status.error',
      });
      return;
    }
    const poll = async (): Promise<void> => {
      if (!live()) return;
      try {
        const answer = await (
          await readyAuthApi()
        ).loginWithAutoLumo({
          accountId: account.accountId,
          onceToken,
          tokenId: token,
        });
        if (!live()) return;
        if (answer.loginStatus === 'Reject') {
          setStatus('idle');
          fallBackToScan({ key: 'rememberedLogin.status.reject' });
          return;
        }
        if (answer.session) {
          run.current += 1;
          try {
            await commitAuthSession(answer.session);
          } catch (failure) {
            log.warn('remembered login commit failed', messageOf(failure));
            setStatus('error');
            onError(messageOf(failure) || null);
          }
          return;
        }
        setTimeout(() => void poll(), LOGIN_POLL_MS);
      } catch (failure) {
        if (!live()) return;
        setStatus('error');
        onError(messageOf(failure) || null);
      }
    };
    setTimeout(() => void poll(), LOGIN_POLL_MS);
  }, [fallBackToScan, onError]);

  return { status, start, cancel };
}
