// The context menus of the room list and of the messages against the in-process dev platform:
// opened at the window's bottom right they stay inside the window, and Escape closes the open
// menu, not the chat window under it (a second Escape closes the window).
import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { withDevPlatform } from '@/auth/testSupport';
import { control } from '@/test/devPlatformShell';
import { signedInWithChat } from '../testSupport';
import {
  chatWindowOf,
  clickRoomRow,
  renderMessagesScreen,
  roomRowOf,
} from '../windows/windowTestSupport';

const devPlatform = withDevPlatform();
const ROOM = 'room-svc-active-07';
const MENU = { width: 160, height: 120 };

// jsdom lays nothing out: a menu measures 160 × 120 px in a 1024 × 768 window
const prototype = HTMLElement.prototype;
const realRect = prototype.getBoundingClientRect;

beforeEach(async () => {
  const platform = devPlatform();
  await signedInWithChat(platform);
  await control(platform, 'chat/messages', 'POST', {
    roomId: ROOM,
    message: {
      id: `${ROOM}-newest`,
      type: 'Text',
      sourceType: 'Customer',
      senderId: `contact-${ROOM}`,
      sendTime: Date.now(),
      content: { text: '最新的一則' },
    },
  });
  prototype.getBoundingClientRect = function (this: HTMLElement) {
    return this.getAttribute('role') === 'menu'
      ? new DOMRect(0, 0, MENU.width, MENU.height)
      : realRect.call(this);
  };
}, 30000);
afterEach(() => {
  prototype.getBoundingClientRect = realRect;
});

/** The newest message's bubble in the room's window. */
const newestBubble = () => within(chatWindowOf(ROOM)!).findByText('最新的一則');

const corner = { clientX: window.innerWidth - 5, clientY: window.innerHeight - 5 };
const inside = (menu: HTMLElement) => {
  const left = parseFloat(menu.style.left);
  const top = parseFloat(menu.style.top);
  return (
    left >= 0 &&
    top >= 0 &&
    left + MENU.width <= window.innerWidth &&
    top + MENU.height <= window.innerHeight
  );
};

describe('context menus', { timeout: 40000 }, () => {
  it.each<[string, () => Promise<HTMLElement>, string]>([
    ['the room row menu', async () => roomRowOf(ROOM), 'room-context-menu'],
    ['the newest message menu', newestBubble, 'message-menu'],
  ])('keep %s inside the window, and Escape closes only the menu', async (_label, target, id) => {
    await renderMessagesScreen();
    await clickRoomRow(ROOM);
    fireEvent.contextMenu(await target(), corner);
    const menu = screen.getByTestId(id);
    expect(inside(menu)).toBe(true);
    fireEvent.keyDown(document.activeElement ?? document.body, { key: 'Escape' });
    await waitFor(() => expect(screen.queryByTestId(id)).toBeNull());
    expect(chatWindowOf(ROOM)).not.toBeNull();
    fireEvent.keyDown(document.body, { key: 'Escape' });
    await waitFor(() => expect(chatWindowOf(ROOM)).toBeNull());
  });
});
