// The media placeholders of the chat texts in the user's language. Rows of long lists read them
// on every render: the texts are worked out once per language and shared by every caller.
import type { TFunction } from 'i18next';
import { useRowTranslation } from '@/i18n/useRowTranslation';
import { PLACEHOLDERS, type PlaceholderKey, type Placeholders } from './previews';

/** By the namespace's translate function, which is one per language. */
const byTranslation = new WeakMap<TFunction, Placeholders>();

/** The placeholders in the language of `t`, the chat namespace's row translation. */
export function placeholdersOf(t: TFunction): Placeholders {
  let placeholders = byTranslation.get(t);
  if (!placeholders) {
    const entries = (Object.keys(PLACEHOLDERS) as PlaceholderKey[]).map((key) => [
      key,
      t(`messages.placeholders.${key}`, { defaultValue: PLACEHOLDERS[key] }),
    ]);
    placeholders = Object.fromEntries(entries) as Placeholders;
    byTranslation.set(t, placeholders);
  }
  return placeholders;
}

export function usePlaceholders(): Placeholders {
  return placeholdersOf(useRowTranslation('chat').t);
}
