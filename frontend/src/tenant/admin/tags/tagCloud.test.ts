// The label cloud's layout, the customer filter and the label form's checks.
import { describe, expect, it } from 'vitest';
import type { TagCloudCustomer, TagCloudTag } from '@/crm/crmTypes';
import {
  activeTagId,
  cloudItemsOf,
  createProblemOf,
  editProblemOf,
  filterTagCustomers,
} from './tagCloud';

const customer = (id: string, name: string, remarkName: string | null = null) =>
  ({ id, name, remarkName }) as TagCloudCustomer;
const tag = (id: string, name: string, count: number, customers: TagCloudCustomer[] = []) =>
  ({
    id,
    name,
    color: null,
    customerIds: Array.from({ length: count }, (_, i) => `${id}-${i}`),
    customers,
  }) as unknown as TagCloudTag;

describe('cloud layout', () => {
  it.each([
    // id "a", rank 0: "a-0" = 97 + 45 + 48 = 190
    [
      'a',
      4,
      0,
      {
        fontSize: 28,
        opacity: 1,
        zIndex: 20,
        rotate: (190 % 9) - 4,
        shiftX: ((190 % 17) - 8) * 0.8,
        shiftY: ((190 % 13) - 6) * 0.8,
      },
    ],
    // id "bb", rank 1: "bb-1" = 98 + 98 + 45 + 49 = 290
    [
      'bb',
      1,
      1,
      {
        fontSize: 17.5,
        opacity: 0.79,
        zIndex: 13,
        rotate: (290 % 9) - 4,
        shiftX: ((290 % 17) - 8) * 0.8,
        shiftY: ((290 % 13) - 6) * 0.8,
      },
    ],
  ])('label %s with %d customers at rank %d', (id, _count, rank, expected) => {
    const items = cloudItemsOf([tag('bb', 'B', 1), tag('a', 'A', 4)]);
    expect(items[rank]?.tag.id).toBe(id);
    const item = items[rank]!;
    expect(item.fontSize).toBeCloseTo(expected.fontSize);
    expect(item.opacity).toBeCloseTo(expected.opacity);
    expect([item.zIndex, item.rotate]).toEqual([expected.zIndex, expected.rotate]);
    expect(item.shiftX).toBeCloseTo(expected.shiftX);
    expect(item.shiftY).toBeCloseTo(expected.shiftY);
  });

  it('sizes labels without customers by a largest count of 1', () => {
    expect(cloudItemsOf([tag('z', 'Z', 0)])[0]).toMatchObject({
      fontSize: 14,
      opacity: 0.72,
      zIndex: 10,
    });
  });
});

describe('customers and the active label', () => {
  const people = [customer('1', 'Alice', '大客戶'), customer('2', 'Bob')];
  it.each([
    ['', ['1', '2']],
    ['ali', ['1']],
    ['大客', ['1']],
    ['VIP', ['1', '2']],
    ['nobody', []],
  ])('filter %j', (filter, ids) => {
    expect(filterTagCustomers(tag('t', 'VIP 名單', 2, people), filter).map((c) => c.id)).toEqual(
      ids,
    );
  });

  it('prefers the given label, then the previous one, then the first', () => {
    const tags = [tag('a', 'A', 1), tag('b', 'B', 1)];
    expect(activeTagId(tags, 'b', 'a')).toBe('b');
    expect(activeTagId(tags, 'gone', 'a')).toBe('a');
    expect(activeTagId(tags, null, 'gone')).toBe('a');
    expect(activeTagId([], 'a', 'b')).toBeNull();
  });
});

describe('label form checks', () => {
  const tags = [tag('a', 'Important', 1)];
  it.each([
    [' ', 'sn', 'nameRequired'],
    ['new', '', 'noServiceNumber'],
    ['  IMPORTANT ', 'sn', 'duplicate'],
    ['new', 'sn', null],
  ])('create %j on %j', (name, sn, problem) => {
    expect(createProblemOf(name, sn, tags)).toBe(problem);
  });
  it('stops at 50 labels', () => {
    const fifty = Array.from({ length: 50 }, (_, i) => tag(`t${i}`, `T${i}`, 0));
    expect(createProblemOf('another', 'sn', fifty)).toBe('limit');
  });
  it('lets a label keep its own name but not take another one', () => {
    const two = [...tags, tag('b', 'Other', 0)];
    expect(editProblemOf('important', 'a', two)).toBeNull();
    expect(editProblemOf('other', 'a', two)).toBe('duplicate');
  });
});
