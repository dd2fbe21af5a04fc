// The team home's slides: the team's profile first, then one slide per owner business card, with
// the editor taking the whole panel while a card is edited.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { Aicard } from '../aicardTypes';
import { AicardEditor } from './AicardEditor';
import { CardFace } from './CardFace';
import { useOwnerCards } from './useOwnerCards';

export function TeamSlides({
  ownerAccountId,
  viewerIsOwner,
  profile,
  rest,
}: {
  ownerAccountId: string;
  viewerIsOwner: boolean;
  profile: React.ReactNode;
  rest: React.ReactNode;
}) {
  const { t } = useTranslation('aicard');
  const { state, reload } = useOwnerCards(ownerAccountId);
  const [index, setIndex] = useState(0);
  const [editing, setEditing] = useState<Aicard | null>(null);

  if (editing) {
    return (
      <AicardEditor
        card={editing}
        onBack={() => setEditing(null)}
        onSaved={() => {
          setEditing(null);
          void reload();
        }}
      />
    );
  }

  const cards = state.kind === 'ready' ? state.cards : [];
  const slides = 1 + cards.length;
  const shown = Math.min(index, slides - 1);
  const editable = (card: Aicard) => viewerIsOwner && card.ownerId?.trim() === ownerAccountId;
  const card = shown > 0 ? cards[shown - 1] : null;

  return (
    <div className="flex flex-col gap-4 p-4">
      <div className="flex flex-col gap-2">
        {card ? (
          <CardFace card={card} where="teamHome">
            {editable(card) && (
              <div className="flex justify-end px-3 pb-3">
                <button type="button" onClick={() => setEditing(card)}>
                  {t('editBrandCard')}
                </button>
              </div>
            )}
          </CardFace>
        ) : (
          profile
        )}
        {state.kind === 'ready' && cards.length > 0 && (
          <div role="tablist" aria-label={t('slides')} className="flex justify-center gap-1">
            {Array.from({ length: slides }, (_, slide) => (
              <button
                key={slide}
                type="button"
                role="tab"
                aria-selected={slide === shown}
                aria-label={t('slide', { number: slide + 1 })}
                className={`h-2 w-2 rounded-full ${slide === shown ? 'bg-sky-600' : 'bg-gray-300'}`}
                onClick={() => setIndex(slide)}
              />
            ))}
          </div>
        )}
        {state.kind === 'loading' && <p role="status">{t('loadingCards')}</p>}
        {state.kind === 'error' && (
          <div role="alert" className="flex items-center gap-2">
            <span>{state.text}</span>
            <button type="button" onClick={() => void reload()}>
              {t('retry')}
            </button>
          </div>
        )}
      </div>
      {rest}
    </div>
  );
}
