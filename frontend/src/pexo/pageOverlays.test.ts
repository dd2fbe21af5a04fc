import { afterEach, describe, expect, it } from 'vitest';
import { useShellOverlayStore } from './overlayState';
import { pageOverlayOpen, watchPageOverlays } from './pageOverlays';

const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve(null)));

afterEach(() => {
  document.body.innerHTML = '';
});

describe('page overlays', () => {
  it.each([
    ['nothing floating', '<p>text</p>', false],
    ['a dialog', '<div role="dialog">邀請</div>', true],
    ['an alert dialog', '<div role="alertdialog">來電</div>', true],
    ['a menu', '<ul role="menu"><li role="menuitem">關閉</li></ul>', true],
    ['a listbox', '<ul role="listbox"><li role="option">a</li></ul>', true],
    ['a tooltip', '<span role="tooltip">右侧资料</span>', true],
    ['a hidden dialog', '<div role="dialog" hidden>x</div>', false],
    [
      'a dialog in a hidden part',
      '<div aria-hidden="true"><div role="dialog">x</div></div>',
      false,
    ],
    ['a dialog not laid out', '<div style="display:none"><div role="dialog">x</div></div>', false],
    [
      'the panel a child view sits in',
      '<div role="dialog"><div data-pexo-child="c"></div></div>',
      false,
    ],
  ])('%s: %s', (_name, html, open) => {
    document.body.innerHTML = html;
    expect(pageOverlayOpen()).toBe(open);
  });

  it('follows dialogs as they open and close while watched, and forgets them when released', async () => {
    const release = watchPageOverlays();
    expect(useShellOverlayStore.getState().pageOverlay).toBe(false);
    const dialog = document.createElement('div');
    dialog.setAttribute('role', 'dialog');
    document.body.append(dialog);
    await frame();
    await frame();
    expect(useShellOverlayStore.getState().pageOverlay).toBe(true);
    dialog.hidden = true;
    await frame();
    await frame();
    expect(useShellOverlayStore.getState().pageOverlay).toBe(false);
    dialog.hidden = false;
    await frame();
    await frame();
    expect(useShellOverlayStore.getState().pageOverlay).toBe(true);
    release();
    expect(useShellOverlayStore.getState().pageOverlay).toBe(false);
  });
});
