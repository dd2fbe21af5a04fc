// A long message list keeps its mounted rows' elements while it scrolls: jsdom lays nothing out,
// so the list gets a 400 px viewport and every item 120 px, a text message's estimate.
import { act, fireEvent } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { renderWithProviders } from '@/test/render';
import type { ChatMessage, ChatRoom } from '../chatTypes';
import { MessageList } from './MessageList';

const VIEWPORT_PX = 400;
const ITEM_PX = 120;
const T0 = new Date(2026, 10, 3, 9, 0).getTime();

const messages: ChatMessage[] = Array.from({ length: 120 }, (_, i) => ({
  id: `m${i + 1}`,
  roomId: 'r',
  sender: 'customer',
  senderId: 'c',
  type: 'text',
  text: `text ${i + 1}`,
  createdAt: T0 + i * 1000,
  status: 'sent',
}));

const prototype = HTMLElement.prototype;
const realClientHeight = Object.getOwnPropertyDescriptor(prototype, 'clientHeight');
const realRect = prototype.getBoundingClientRect;

describe('the long message list', () => {
  beforeEach(() => {
    Object.defineProperty(prototype, 'clientHeight', {
      configurable: true,
      get(this: HTMLElement) {
        return this.dataset.testid === 'message-list' ? VIEWPORT_PX : 0;
      },
    });
    prototype.getBoundingClientRect = function (this: HTMLElement) {
      return new DOMRect(0, 0, 300, this.dataset.listItem ? ITEM_PX : 0);
    };
  });
  afterEach(() => {
    if (realClientHeight) Object.defineProperty(prototype, 'clientHeight', realClientHeight);
    prototype.getBoundingClientRect = realRect;
  });

  const longList = (
    <MessageList
      room={{ id: 'r', unreadCount: 0 } as ChatRoom}
      messages={messages}
      hasOlder={false}
      highlightedId={null}
      onLoadOlder={() => undefined}
      onHighlightDone={() => undefined}
      renderMessage={(item) => <p>{item.message.text}</p>}
    />
  );

  it('mounts the rows at the end from its first render, where it opens, and none of the top', () => {
    // every message a row ever showed: rows added, and rows handed another message
    const shownIds = new Set<string>();
    const note = (records: MutationRecord[]) => {
      for (const record of records) {
        const nodes = [record.target, ...record.addedNodes].filter(
          (node): node is HTMLElement => node instanceof HTMLElement,
        );
        for (const node of nodes)
          for (const row of [node, ...node.querySelectorAll<HTMLElement>('[data-row-id]')])
            if (row.dataset.rowId) shownIds.add(row.dataset.rowId);
      }
    };
    const observer = new MutationObserver(note);
    observer.observe(document.body, {
      childList: true,
      subtree: true,
      attributes: true,
      attributeFilter: ['data-row-id'],
    });
    const { container } = renderWithProviders(longList);
    note(observer.takeRecords());
    observer.disconnect();
    const element = container.querySelector<HTMLElement>('[data-testid="message-list"]')!;
    expect(element.dataset.virtual).toBe('true');
    const mounted = [...element.querySelectorAll<HTMLElement>('[data-row-id]')].map(
      (row) => row.dataset.rowId,
    );
    expect(mounted).toContain('m120');
    expect(mounted.length).toBeLessThan(40);
    // the top of the list was never drawn on the way
    expect(shownIds.has('m1')).toBe(false);
    expect([...shownIds].every((id) => Number(id.slice(1)) > 80)).toBe(true);
  });

  it('hands the mounted rows other messages as it scrolls, in order, on the same elements', () => {
    const { container } = renderWithProviders(longList);
    const list = container.querySelector<HTMLElement>('[data-testid="message-list"]')!;
    expect(list.dataset.virtual).toBe('true');
    const scrollTo = (top: number) =>
      act(() => {
        list.scrollTop = top;
        fireEvent.scroll(list);
      });
    const rows = () => [...list.querySelectorAll<HTMLElement>('[data-list-item]')];
    const shown = () => rows().map((row) => row.dataset.key);
    scrollTo(6000);
    const before = rows();
    const keysBefore = shown();
    expect(keysBefore.length).toBeLessThan(40);
    // three items further down
    scrollTo(6000 + 3 * ITEM_PX);
    const after = rows();
    const keysAfter = shown();
    expect(keysAfter).not.toEqual(keysBefore);
    // the same elements in their places, now showing the items three further on: no element is
    // created or dropped while as many rows are mounted
    expect(after.length).toBe(before.length);
    expect(after.filter((row, i) => row !== before[i])).toEqual([]);
    expect(keysAfter.slice(0, -3)).toEqual(keysBefore.slice(3));
    const numbers = keysAfter.map((key) => Number(key!.slice(1)));
    expect([...numbers].sort((a, b) => a - b)).toEqual(numbers);
    // each row's text is its own message's
    for (const row of after) expect(row.textContent).toBe(`text ${row.dataset.key!.slice(1)}`);
  });
});
