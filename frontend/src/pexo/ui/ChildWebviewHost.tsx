// A mini-app page in a native child web view placed over this element.
import { useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import {
  childBoundsOf,
  hideChildWebview,
  mountChildWebview,
  openChildDevtools,
  showChildWebview,
  unmountChildWebview,
  updateChildBounds,
} from '../childWebviews';
import { knownPexoList } from '../demoItems';
import { createPexoHost } from '../pexoHost';
import { chatRoomAccess } from '../room/roomAccess';
import type { PexoItem } from '../pexoItem';
import { appListOpener, buildPexoProfile } from '../pexoProfile';
import { childWebviewLabel, childWebviewUrl } from '../pexoUrls';
import { useShellOverlayStore } from '../overlayState';
import { watchPageOverlays } from '../pageOverlays';

const FOLLOW_UP_DELAYS_MS = [0, 80, 180];

export function ChildWebviewHost({
  item,
  active,
  params,
}: {
  item: PexoItem;
  active: boolean;
  params: Record<string, string>;
}) {
  const { t } = useTranslation('pexo');
  const element = useRef<HTMLDivElement>(null);
  const covered = useShellOverlayStore((state) => state.covered || state.pageOverlay);
  const [state, setState] = useState<'loading' | 'mounted' | 'error'>('loading');
  const [error, setError] = useState('');
  const label = childWebviewLabel(item.id);
  const paramText = JSON.stringify(params);
  const url = useMemo(
    () => childWebviewUrl(item.url, JSON.parse(paramText) as Record<string, string>),
    [item.url, paramText],
  );
  const visible = active && !covered;
  const visibleRef = useRef(visible);
  visibleRef.current = visible;
  const mounted = useRef<'no' | 'mounting' | 'yes'>('no');
  const itemRef = useRef(item);
  itemRef.current = item;

  // a dialog, menu or tooltip of the page would be drawn under the child view
  useEffect(() => watchPageOverlays(), []);

  useEffect(() => {
    if (!url) {
      setState('error');
      return undefined;
    }
    const current = itemRef.current;
    const host = createPexoHost({
      item: current,
      opener: appListOpener(current.id),
      profile: () => buildPexoProfile(),
      knownItems: knownPexoList([], current),
      adapter: { openDevtools: () => openChildDevtools(label) },
      rooms: chatRoomAccess(),
    });
    let frame = 0;
    let disposed = false;
    const timers: ReturnType<typeof setTimeout>[] = [];
    const bounds = () => {
      const rect = element.current?.getBoundingClientRect();
      return rect ? childBoundsOf(rect) : null;
    };
    const update = () => {
      frame = 0;
      if (disposed || !visibleRef.current) return;
      const next = bounds();
      if (!next) return;
      if (mounted.current === 'no') {
        mount(next);
        return;
      }
      if (mounted.current === 'yes') void updateChildBounds(label, next);
    };
    const schedule = () => {
      if (frame === 0) frame = requestAnimationFrame(update);
    };
    const mount = (first: NonNullable<ReturnType<typeof bounds>>) => {
      mounted.current = 'mounting';
      setState('loading');
      mountChildWebview({ label, url, bounds: first, host }).then(
        () => {
          if (disposed) return;
          mounted.current = 'yes';
          setState('mounted');
          if (!visibleRef.current) void hideChildWebview(label);
          for (const ms of FOLLOW_UP_DELAYS_MS) timers.push(setTimeout(schedule, ms));
        },
        (failure: unknown) => {
          if (disposed) return;
          mounted.current = 'no';
          setError(failure instanceof Error ? failure.message : String(failure));
          setState('error');
        },
      );
    };
    const observer = new ResizeObserver(schedule);
    if (element.current) observer.observe(element.current);
    window.addEventListener('resize', schedule);
    window.addEventListener('scroll', schedule, true);
    window.visualViewport?.addEventListener('resize', schedule);
    window.visualViewport?.addEventListener('scroll', schedule);
    schedule();
    return () => {
      disposed = true;
      if (frame) cancelAnimationFrame(frame);
      for (const timer of timers) clearTimeout(timer);
      observer.disconnect();
      window.removeEventListener('resize', schedule);
      window.removeEventListener('scroll', schedule, true);
      window.visualViewport?.removeEventListener('resize', schedule);
      window.visualViewport?.removeEventListener('scroll', schedule);
      mounted.current = 'no';
      void unmountChildWebview(label);
    };
  }, [label, url]);

  useEffect(() => {
    if (mounted.current !== 'yes') return;
    if (!visible) {
      void hideChildWebview(label);
      return;
    }
    const rect = element.current?.getBoundingClientRect();
    const next = rect ? childBoundsOf(rect) : null;
    if (next) void showChildWebview(label, next);
  }, [visible, label]);

  return (
    <div
      ref={element}
      data-pexo-child={label}
      className="relative h-full w-full"
      style={{ display: active ? undefined : 'none' }}
    >
      {state === 'loading' && (
        <p role="status" className="p-4 text-sm text-slate-500">
          {t('host.childWebviewLoading')}
        </p>
      )}
      {state === 'error' && (
        <div role="alert" className="p-4 text-sm text-red-600">
          <p>{t('host.childWebviewError')}</p>
          {error && <p>{error}</p>}
        </div>
      )}
    </div>
  );
}
