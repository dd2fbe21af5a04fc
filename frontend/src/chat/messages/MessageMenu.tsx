// The message context menu: opened by a right click or a 500 ms press, listing the registered
// entries the message allows.
import { useEffect, useMemo, useRef, useState, type PointerEvent, type MouseEvent } from 'react';
import { useTranslation } from 'react-i18next';
import type { MessageActionHandler, MessageActionTarget } from './messageActions';
import { runMessageAction } from './messageActions';
import { useEscapeCloses, useInWindowPlace } from '../ui/floatingMenu';

export const LONG_PRESS_MS = 500;
const MOVE_TOLERANCE_PX = 8;

export interface MenuPosition {
  x: number;
  y: number;
}

/**
 * Right click and long press on an element, reporting where the menu should open. The handlers
 * stay the same functions across renders: they call the latest `open`.
 */
export function useMenuTrigger(open: (at: MenuPosition) => void) {
  const latest = useRef(open);
  latest.current = open;
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const start = useRef<MenuPosition | null>(null);
  const { trigger, clear } = useMemo(() => {
    const clear = () => {
      if (timer.current) clearTimeout(timer.current);
      timer.current = null;
    };
    const handlers = {
      onContextMenu: (event: MouseEvent) => {
        event.preventDefault();
        clear();
        latest.current({ x: event.clientX, y: event.clientY });
      },
      onPointerDown: (event: PointerEvent) => {
        if (event.button !== 0) return;
        const at = { x: event.clientX, y: event.clientY };
        // the menu of the message pressed, even if the row shows another one by then
        const openPressed = latest.current;
        start.current = at;
        clear();
        timer.current = setTimeout(() => {
          timer.current = null;
          openPressed(at);
        }, LONG_PRESS_MS);
      },
      onPointerMove: (event: PointerEvent) => {
        const from = start.current;
        if (from && Math.hypot(event.clientX - from.x, event.clientY - from.y) > MOVE_TOLERANCE_PX)
          clear();
      },
      onPointerUp: clear,
      onPointerCancel: clear,
      onPointerLeave: clear,
    };
    return { trigger: handlers, clear };
  }, []);
  useEffect(() => clear, [clear]);
  return trigger;
}

export function MessageMenu({
  at,
  entries,
  target,
  onClose,
}: {
  at: MenuPosition;
  entries: MessageActionHandler[];
  target: MessageActionTarget;
  onClose(): void;
}) {
  const { t } = useTranslation('chat');
  const [closing, setClosing] = useState(false);
  const place = useInWindowPlace<HTMLUListElement>(at);
  useEscapeCloses(() => setClosing(true));
  useEffect(() => {
    const close = () => setClosing(true);
    window.addEventListener('pointerdown', close);
    window.addEventListener('blur', close);
    return () => {
      window.removeEventListener('pointerdown', close);
      window.removeEventListener('blur', close);
    };
  }, []);
  useEffect(() => {
    if (closing) onClose();
  }, [closing, onClose]);
  return (
    <ul
      ref={place.ref}
      role="menu"
      data-testid="message-menu"
      className="fixed z-50 min-w-[120px] rounded-md border border-slate-200 bg-white py-1 text-sm shadow-lg"
      style={place.style}
      onPointerDown={(event) => event.stopPropagation()}
    >
      {entries.map((entry) => (
        <li key={entry.id} role="none">
          <button
            type="button"
            role="menuitem"
            className="block w-full px-3 py-1.5 text-left hover:bg-slate-100"
            onClick={() => {
              onClose();
              void runMessageAction(entry, target);
            }}
          >
            {t(entry.label, { defaultValue: entry.label })}
          </button>
        </li>
      ))}
    </ul>
  );
}
