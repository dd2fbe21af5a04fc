// The media placeholders of the chat texts in the user's language.
import { useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import { PLACEHOLDERS, type PlaceholderKey, type Placeholders } from './previews';

export function usePlaceholders(): Placeholders {
  const { t, i18n } = useTranslation('chat');
  return useMemo(() => {
    const entries = (Object.keys(PLACEHOLDERS) as PlaceholderKey[]).map((key) => [
      key,
      t(`messages.placeholders.${key}`, { defaultValue: PLACEHOLDERS[key] }),
    ]);
    return Object.fromEntries(entries) as Placeholders;
    // The language decides the texts.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [t, i18n.language]);
}
