// What the customer view keeps between mounts: the last categories shown (dropped at every
// session change, so the next account never sees them) and the time of the last full refresh.
import type { CategoryList } from '../crmTypes';

export const ACTIVE_CATEGORY_KEY = 'crm:client-view:active-category';
export const LAST_REFRESH_KEY = 'crm:client-view:last-refresh-at';
export const REFRESH_INTERVAL_MS = 30000;

export const CATEGORIES = ['favorite', 'vip', 'recent', 'active'] as const;
export type Category = (typeof CATEGORIES)[number];

export type Categories = Record<Category, CategoryList>;

let cached: Categories | null = null;

export const cachedCategories = () => cached;

export function keepCategories(next: Categories): void {
  cached = next;
}

export function resetCustomerViewCache(): void {
  cached = null;
}

export function storedCategory(): Category {
  try {
    const value = localStorage.getItem(ACTIVE_CATEGORY_KEY);
    return (CATEGORIES as readonly string[]).includes(value ?? '')
      ? (value as Category)
      : 'favorite';
  } catch {
    return 'favorite';
  }
}

export function storeCategory(category: Category): void {
  try {
    localStorage.setItem(ACTIVE_CATEGORY_KEY, category);
  } catch {
    // the tab is still switched for this mount
  }
}

/** True (and the time stored) when more than 30 s passed since the last full refresh. */
export function claimRefresh(now: number): boolean {
  let last = 0;
  try {
    last = Number(localStorage.getItem(LAST_REFRESH_KEY)) || 0;
  } catch {
    last = 0;
  }
  if (now - last <= REFRESH_INTERVAL_MS) return false;
  try {
    localStorage.setItem(LAST_REFRESH_KEY, String(now));
  } catch {
    // refreshes again next mount
  }
  return true;
}
