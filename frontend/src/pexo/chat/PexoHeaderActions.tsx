// The mini-app actions of a chat window's header: as many icons as fit into the header's free
// width, the rest and the overflow actions in one menu.
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { ChatRoom } from '@/chat/chatTypes';
import { appListDisplayName } from '../placement';
import type { PexoItem } from '../pexoItem';
import { PexoIcon } from '../ui/PexoIcon';
import { openEmbedPexo, openHeaderPexo } from './openPexo';
import type { RoomPlacements } from './roomPlacements';
import { closeEmbed, useRoomPexo } from './roomPexoStore';

export const UNMEASURED_ICON_WIDTH = 28;
/** The gap between the header's actions (Tailwind gap-1). */
const ICON_GAP = 4;

/** How many icons fit into `freeWidth`: measured widths in order, else 28 px each. */
export function fittingIcons(count: number, freeWidth: number, widths: readonly number[]): number {
  let used = 0;
  for (let index = 0; index < count; index += 1) {
    used += widths[index] ?? UNMEASURED_ICON_WIDTH;
    if (used > freeWidth) return index;
  }
  return count;
}

export function PexoHeaderActions({
  room,
  placements,
}: {
  room: ChatRoom;
  placements: RoomPlacements;
}) {
  const { t } = useTranslation('chat');
  const box = useRef<HTMLDivElement>(null);
  const fixed = useRef<HTMLDivElement>(null);
  const [boxWidth, setBoxWidth] = useState(0);
  // the embedded-panel button and the menu stay whole: the icons share what is left beside them
  const [fixedWidth, setFixedWidth] = useState(0);
  const [widths, setWidths] = useState<number[]>([]);
  const [menuOpen, setMenuOpen] = useState(false);
  const pexo = useRoomPexo(room.id);
  const { toolbar, extend, embed } = placements;

  const hasActions = toolbar.length > 0 || extend.length > 0 || embed.length > 0;
  useEffect(() => {
    const element = box.current;
    const buttons = fixed.current;
    if (!element || !buttons || typeof ResizeObserver === 'undefined') return undefined;
    const measure = () => {
      setBoxWidth(element.clientWidth);
      setFixedWidth(buttons.offsetWidth);
    };
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    observer.observe(buttons);
    measure();
    return () => observer.disconnect();
  }, [hasActions]);

  const freeWidth = Math.max(0, boxWidth - fixedWidth - (fixedWidth > 0 ? ICON_GAP : 0));
  const shown = fittingIcons(toolbar.length, freeWidth, widths);
  useLayoutEffect(() => {
    const icons = box.current?.querySelectorAll<HTMLElement>('[data-pexo-icon]') ?? [];
    const measured = [...icons].map((icon) => icon.offsetWidth).filter((width) => width > 0);
    if (measured.length && measured.some((width, index) => width !== widths[index]))
      setWidths((before) => [...measured, ...before.slice(measured.length)]);
  }, [shown, widths]);

  if (!hasActions) return null;
  const folded = [...toolbar.slice(shown), ...extend];
  const choose = (item: PexoItem, extended: boolean) => {
    setMenuOpen(false);
    openHeaderPexo(room, item, extended ? 'Extend' : 'Toolbar');
  };

  return (
    <div
      ref={box}
      className="relative flex min-w-0 flex-1 items-center justify-end gap-1"
      // never narrower than its buttons: what does not fit goes into the menu, nothing runs over
      // the room's name
      style={{ minWidth: fixedWidth }}
      data-testid="pexo-header-actions"
    >
      {toolbar.slice(0, shown).map((item) => (
        <button
          key={item.id}
          type="button"
          data-pexo-icon=""
          title={pexo.titles[item.id] ?? appListDisplayName(item)}
          aria-label={pexo.titles[item.id] ?? appListDisplayName(item)}
          className="relative shrink-0 rounded p-0.5 hover:bg-slate-100"
          onClick={() => choose(item, false)}
        >
          <PexoIcon item={item} size={22} />
          {pexo.badge[item.id] && (
            <span className="absolute right-0 top-0 h-2 w-2 rounded-full bg-red-500" />
          )}
        </button>
      ))}
      <div ref={fixed} className="flex shrink-0 items-center gap-1 empty:hidden">
        {embed.length > 0 && (
          <button
            type="button"
            className="shrink-0 rounded px-1 text-xs text-slate-600 hover:bg-slate-100"
            aria-pressed={pexo.embedOpen}
            onClick={() =>
              pexo.embedOpen
                ? closeEmbed(room.id)
                : openEmbedPexo(room, embed.find((e) => e.id === pexo.activeEmbedId) ?? embed[0]!)
            }
          >
            {t('header.pexoEmbedPanel')}
          </button>
        )}
        {folded.length > 0 && (
          <div className="relative shrink-0">
            <button
              type="button"
              className="rounded px-1 text-xs text-slate-600 hover:bg-slate-100"
              aria-haspopup="menu"
              aria-expanded={menuOpen}
              onClick={() => setMenuOpen((open) => !open)}
            >
              {extend.length > 0 ? t('header.pexoExtensions') : t('header.moreActions')}
            </button>
            {menuOpen && (
              <div
                role="menu"
                className="absolute right-0 z-20 mt-1 w-44 rounded border bg-white py-1 text-sm shadow"
              >
                {folded.map((item) => (
                  <button
                    key={item.id}
                    type="button"
                    role="menuitem"
                    className="flex w-full items-center gap-2 px-3 py-1 text-left hover:bg-slate-100"
                    onClick={() => choose(item, extend.includes(item))}
                  >
                    <PexoIcon item={item} size={18} />
                    <span className="truncate">
                      {pexo.titles[item.id] ?? appListDisplayName(item)}
                    </span>
                  </button>
                ))}
              </div>
            )}
          </div>
        )}
      </div>
    </div>
  );
}
