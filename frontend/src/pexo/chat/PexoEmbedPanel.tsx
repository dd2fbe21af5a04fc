// The embedded mini-app panel above a chat window's messages: a tab per embedded item and the
// active item's page.
import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { ChatRoom } from '@/chat/chatTypes';
import { appListDisplayName } from '../placement';
import type { PexoItem } from '../pexoItem';
import { usePexoStore } from '../pexoStore';
import { FrameHost } from '../ui/FrameHost';
import { openEmbedPexo } from './openPexo';
import { roomHostSetup } from './roomHosts';
import { closeEmbed, useRoomPexo } from './roomPexoStore';

/** The panel's height: 34 % of the viewport, at least 220 px and at most 420 px. */
export const embedPanelHeight = (viewportHeight: number): number =>
  Math.min(420, Math.max(220, Math.round(viewportHeight * 0.34)));

function useViewportHeight(): number {
  const [height, setHeight] = useState(() => window.innerHeight);
  useEffect(() => {
    const update = () => setHeight(window.innerHeight);
    window.addEventListener('resize', update);
    return () => window.removeEventListener('resize', update);
  }, []);
  return height;
}

function EmbeddedPage({ room, item, locale }: { room: ChatRoom; item: PexoItem; locale: string }) {
  const setup = useMemo(() => roomHostSetup(room.id, item, { place: 'embed' }), [room.id, item]);
  useEffect(() => usePexoStore.getState().recordUsage(item.id), [item.id]);
  return <FrameHost item={item} active params={{ locale }} room={setup} />;
}

export function PexoEmbedPanel({ room, items }: { room: ChatRoom; items: readonly PexoItem[] }) {
  const { t, i18n } = useTranslation('chat');
  const pexo = useRoomPexo(room.id);
  const viewportHeight = useViewportHeight();
  if (!pexo.embedOpen || items.length === 0) return null;
  const active = items.find((item) => item.id === pexo.activeEmbedId) ?? items[0]!;
  return (
    <section
      className="flex shrink-0 flex-col border-b bg-white"
      style={{ height: embedPanelHeight(viewportHeight) }}
      data-testid="pexo-embed-panel"
    >
      <div role="tablist" className="flex items-center gap-2 border-b px-2 text-xs">
        {items.map((item) => (
          <button
            key={item.id}
            type="button"
            role="tab"
            aria-selected={item.id === active.id}
            className={item.id === active.id ? 'border-b-2 border-sky-600 py-1' : 'py-1'}
            onClick={() => openEmbedPexo(room, item)}
          >
            {item.id === active.id && pexo.embedTitle ? pexo.embedTitle : appListDisplayName(item)}
          </button>
        ))}
        <span className="flex-1" />
        <button
          type="button"
          aria-label={t('pexoEmbed.closePanel')}
          title={t('pexoEmbed.closePanel')}
          className="px-1 text-slate-500"
          onClick={() => closeEmbed(room.id)}
        >
          ×
        </button>
      </div>
      <div className="min-h-0 flex-1">
        <EmbeddedPage key={active.id} room={room} item={active} locale={i18n.language} />
      </div>
    </section>
  );
}
