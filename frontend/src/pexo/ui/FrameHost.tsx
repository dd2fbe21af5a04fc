// A mini-app page in a frame of this page, answering its requests through the host interface.
import { useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { createLogger } from '@/lib/logger';
import { isDesktopShell } from '@/shell';
import { knownPexoList } from '../demoItems';
import {
  answerFrameMessage,
  BRIDGE_FALLBACK_MS,
  FRAME_ALLOW,
  FRAME_SANDBOX,
  legacyProxyUrl,
  postInitPayload,
  type FrameBridgeTarget,
} from '../frameBridge';
import { createPexoHost, type PexoHost } from '../pexoHost';
import type { PexoItem } from '../pexoItem';
import { usePexoStore } from '../pexoStore';
import { appListOpener, buildPexoProfile } from '../pexoProfile';
import { chatRoomAccess } from '../room/roomAccess';
import { resolvePexoUrl } from '../pexoUrls';
import type { RoomHostSetup } from '../chat/roomHosts';

const log = createLogger('[PEXO]');

export function FrameHost({
  item,
  active,
  params,
  room,
  allowHttp = false,
}: {
  item: PexoItem;
  active: boolean;
  params: Record<string, string>;
  /** The chat room the page is opened in, when it is. */
  room?: RoomHostSetup;
  /** Plain http addresses too (a card's mini-app). */
  allowHttp?: boolean;
}) {
  const { t } = useTranslation('pexo');
  const frame = useRef<HTMLIFrameElement>(null);
  const [loading, setLoading] = useState(true);
  const [bridgeReady, setBridgeReady] = useState(true);
  const [fallback, setFallback] = useState(false);
  const [viaProxy, setViaProxy] = useState(false);
  const [loadTime, setLoadTime] = useState(0);
  const [reloadKey, setReloadKey] = useState(0);
  const paramText = JSON.stringify(params);
  const address = useMemo(
    () => resolvePexoUrl(item.url, JSON.parse(paramText) as Record<string, string>, { allowHttp }),
    [item.url, paramText, allowHttp],
  );
  const frameOrigin = address?.origin ?? '';
  const sameOrigin = frameOrigin === window.location.origin;
  const src = address ? (viaProxy ? legacyProxyUrl(address.toString()) : address.toString()) : '';

  const hostRef = useRef<PexoHost | null>(null);

  useEffect(() => {
    if (!loadTime || !address) return undefined;
    const knownListed = usePexoStore.getState().items;
    const host = createPexoHost({
      item,
      opener: room?.opener ?? appListOpener(item.id),
      profile: () => buildPexoProfile({ withToken: room?.tokenAllowed ?? true }),
      knownItems: knownPexoList(knownListed, item),
      rooms: room?.rooms ?? chatRoomAccess(),
      ...room?.callbacks,
    });
    hostRef.current = host;
    const frameWindow = frame.current?.contentWindow ?? null;
    const target: FrameBridgeTarget = {
      origin: viaProxy ? window.location.origin : frameOrigin,
      source: frameWindow,
      sessionId: `${item.id}:${loadTime}`,
      post: (message) =>
        frameWindow?.postMessage(message, viaProxy ? window.location.origin : frameOrigin),
    };
    if (sameOrigin && !viaProxy) {
      try {
        (frameWindow as unknown as { LumoAPI?: PexoHost }).LumoAPI = host;
        setBridgeReady(true);
      } catch (error) {
        log.warn('error attachLumoApiToIframe', error);
        setBridgeReady(false);
      }
    }
    let answered = false;
    const onMessage = (event: MessageEvent) => {
      void answerFrameMessage(event, target, host).then((request) => {
        if (request) answered = true;
      });
    };
    window.addEventListener('message', onMessage);
    void postInitPayload(target, host);
    const web = /^https?:$/.test(address.protocol);
    const timer =
      !isDesktopShell() && !sameOrigin && web && !viaProxy
        ? setTimeout(() => {
            if (answered) return;
            log.info('pexo iframe bridge timeout; legacy proxy fallback is available');
            setFallback(true);
          }, BRIDGE_FALLBACK_MS)
        : null;
    return () => {
      window.removeEventListener('message', onMessage);
      if (timer) clearTimeout(timer);
      host.removeAllListen();
      hostRef.current = null;
    };
  }, [loadTime, address, frameOrigin, item, sameOrigin, viaProxy, room]);

  if (!address) {
    return (
      <p role="alert" className="p-4 text-sm text-red-600">
        {t('host.bridgeNotReady')}
      </p>
    );
  }
  return (
    <div
      className="relative flex h-full w-full flex-col"
      style={{ display: active ? undefined : 'none' }}
    >
      {loading && (
        <p role="status" className="p-2 text-sm text-slate-500">
          {t('host.loading')}
        </p>
      )}
      {!bridgeReady && (
        <div role="alert" className="flex gap-2 p-2 text-sm">
          <span>{t('host.bridgeNotReady')}</span>
          <button
            type="button"
            className="underline"
            onClick={() => setReloadKey((key) => key + 1)}
          >
            {t('host.reload')}
          </button>
        </div>
      )}
      {fallback && (
        <div role="status" className="flex gap-2 p-2 text-sm">
          <span>{t('host.bridgeFallbackHint')}</span>
          <button
            type="button"
            className="underline"
            onClick={() => {
              setFallback(false);
              setViaProxy(true);
            }}
          >
            {t('host.retryWithCompatMode')}
          </button>
        </div>
      )}
      <iframe
        key={`${reloadKey}:${viaProxy ? 'proxy' : 'direct'}`}
        ref={frame}
        title={item.displayName}
        src={src}
        allow={FRAME_ALLOW}
        sandbox={FRAME_SANDBOX}
        className="min-h-0 flex-1 border-0"
        onLoad={() => {
          setLoading(false);
          setLoadTime(Date.now());
        }}
      />
    </div>
  );
}
