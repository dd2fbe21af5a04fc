// The mini-app host's native child web view stands aside while a dialog of the page is up.
import { act, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, uninstallFakeShell, type FakeShell } from '@/test/fakeShell';
import { renderWithProviders } from '@/test/render';
import { pexoItemFromServer, type PexoItem } from '../pexoItem';
import { childWebviewLabel } from '../pexoUrls';
import { ChildWebviewHost } from './ChildWebviewHost';

const item = pexoItemFromServer({
  id: 'probe',
  supportDevice: 'Desktop',
  endPointUrl: 'https://pexo.test/app',
}) as PexoItem;
const label = childWebviewLabel('probe');

let shell: FakeShell;
beforeEach(async () => {
  shell = await installFakeShell({
    commands: Object.fromEntries(
      [
        'create_webview',
        'set_webview_position',
        'set_webview_size',
        'set_webview_auto_resize',
        'webview_show',
        'webview_hide',
        'webview_close',
      ].map((name) => [`plugin:webview|${name}`, () => null]),
    ),
  });
  // jsdom lays nothing out: the host's element gets a rectangle of its own, and sizes no boxes
  vi.stubGlobal(
    'ResizeObserver',
    class {
      observe() {}
      disconnect() {}
    },
  );
  vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockReturnValue(
    DOMRect.fromRect({ x: 40, y: 60, width: 320, height: 240 }),
  );
});
afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  uninstallFakeShell();
  document.body.innerHTML = '';
});

const shows = (cmd: string) =>
  shell.commandCalls(`plugin:webview|${cmd}`).filter((call) => call.args?.label === label).length;

describe('a child web view under page dialogs', () => {
  it('hides while a dialog of the page is open and comes back when it closes', async () => {
    const view = renderWithProviders(<ChildWebviewHost item={item} active params={{}} />);
    await waitFor(() =>
      expect(shell.commandCalls('plugin:webview|create_webview')).toHaveLength(1),
    );
    await waitFor(() => expect(shows('webview_show')).toBeGreaterThan(0));
    const hiddenBefore = shows('webview_hide');

    const dialog = document.createElement('div');
    dialog.setAttribute('role', 'dialog');
    dialog.textContent = '邀請加入通話';
    act(() => document.body.append(dialog));
    await waitFor(() => expect(shows('webview_hide')).toBe(hiddenBefore + 1));

    const shownBefore = shows('webview_show');
    act(() => dialog.remove());
    await waitFor(() => expect(shows('webview_show')).toBe(shownBefore + 1));
    view.unmount();
  });
});
