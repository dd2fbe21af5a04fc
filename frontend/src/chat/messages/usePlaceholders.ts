// The media placeholders of the chat texts, and those of reply summaries, in the user's language.
// Rows of long lists read them on every render: the texts are worked out once per language and
// shared by every caller.
import type { TFunction } from 'i18next';
import { useRowTranslation } from '@/i18n/useRowTranslation';
import {
  PLACEHOLDERS,
  type PlaceholderKey,
  type Placeholders,
  type ReplySummaryTexts,
} from './previews';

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

const summaryTexts = new WeakMap<TFunction, ReplySummaryTexts>();
const SUMMARY_KEYS: readonly (keyof ReplySummaryTexts)[] = [
  'image',
  'video',
  'voice',
  'file',
  'sticker',
  'template',
  'location',
  'other',
];

/** The media texts of reply summaries in the language of `t`, the chat namespace's. */
export function replySummaryTextsOf(t: TFunction): ReplySummaryTexts {
  let texts = summaryTexts.get(t);
  if (!texts) {
    texts = Object.fromEntries(
      SUMMARY_KEYS.map((key) => [key, t(`messages.replySummary.${key}`)]),
    ) as unknown as ReplySummaryTexts;
    summaryTexts.set(t, texts);
  }
  return texts;
}

export function useReplySummaryTexts(): ReplySummaryTexts {
  return replySummaryTextsOf(useRowTranslation('chat').t);
}
