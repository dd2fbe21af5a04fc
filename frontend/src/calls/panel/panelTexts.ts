// The call window's fixed texts: each read from the translations once per language, since the
// window renders again on every change of the call.
import { useTranslation } from 'react-i18next';

export type Translate = ReturnType<typeof useTranslation>['t'];

/** The call window's texts: `t` for texts with options, `text` for fixed ones. */
export interface FixedTexts {
  t: Translate;
  text(key: string): string;
  language: string;
}

const cachesByTranslate = new WeakMap<Translate, Map<string, string>>();

/** `text(key)` answers the text of a key without options, as `t(key)` does. */
export function useFixedTexts(): FixedTexts {
  const { t, i18n } = useTranslation('chat');
  let cache = cachesByTranslate.get(t);
  if (!cache) {
    cache = new Map();
    cachesByTranslate.set(t, cache);
  }
  const texts = cache;
  const language = i18n.language;
  return {
    t,
    language,
    text(key) {
      const id = `${language}\n${key}`;
      let known = texts.get(id);
      if (known === undefined) {
        known = t(key);
        texts.set(id, known);
      }
      return known;
    },
  };
}
