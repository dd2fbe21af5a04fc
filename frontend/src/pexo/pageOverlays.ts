// Whether the page shows a dialog, a menu or a tooltip: native child web views are drawn above
// every part of the page, so while one of these is up they stand aside (the hosts hide them).
// The page is watched only while a child web view is mounted.
import { useShellOverlayStore } from './overlayState';

/** Page elements that float over the content. */
export const PAGE_OVERLAY_SELECTOR = [
  '[role="dialog"]',
  '[role="alertdialog"]',
  '[role="menu"]',
  '[role="listbox"]',
  '[role="tooltip"]',
].join(', ');

function laidOut(element: Element): boolean {
  if (typeof element.checkVisibility === 'function') {
    return element.checkVisibility({ visibilityProperty: true });
  }
  for (let node: Element | null = element; node; node = node.parentElement) {
    const style = getComputedStyle(node);
    if (style.display === 'none' || style.visibility === 'hidden') return false;
  }
  return true;
}

/** Floats over the content: shown, and not the frame a child web view itself sits in. */
function floats(element: Element): boolean {
  if (element.closest('[hidden], [aria-hidden="true"]')) return false;
  if (element.querySelector('[data-pexo-child]')) return false;
  return laidOut(element);
}

/** Whether a dialog, menu or tooltip is up in `root`. */
export function pageOverlayOpen(root: ParentNode = document): boolean {
  return [...root.querySelectorAll(PAGE_OVERLAY_SELECTOR)].some(floats);
}

let watchers = 0;
let stop: (() => void) | null = null;

function watch(): () => void {
  let frame = 0;
  const check = () => {
    frame = 0;
    const open = pageOverlayOpen();
    if (useShellOverlayStore.getState().pageOverlay !== open) {
      useShellOverlayStore.getState().setPageOverlay(open);
    }
  };
  const schedule = () => {
    if (frame === 0) frame = requestAnimationFrame(check);
  };
  const observer = new MutationObserver(schedule);
  observer.observe(document.body, {
    childList: true,
    subtree: true,
    attributes: true,
    attributeFilter: ['role', 'hidden', 'aria-hidden', 'style', 'class', 'open'],
  });
  check();
  return () => {
    observer.disconnect();
    if (frame) cancelAnimationFrame(frame);
    useShellOverlayStore.getState().setPageOverlay(false);
  };
}

/** Watches the page while at least one caller holds it; answers the release. */
export function watchPageOverlays(): () => void {
  watchers += 1;
  if (watchers === 1) stop = watch();
  let held = true;
  return () => {
    if (!held) return;
    held = false;
    watchers -= 1;
    if (watchers === 0) {
      stop?.();
      stop = null;
    }
  };
}
