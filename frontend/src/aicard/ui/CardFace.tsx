// One business card as a slide: accent bar, avatar, type label, name, title and contact lines.
import { useTranslation } from 'react-i18next';
import { safeImageUrl } from '../cardLinks';
import { styleOf, typeLabelOf, visibleContactLines, type Aicard } from '../aicardTypes';

export function CardFace({
  card,
  where,
  children,
}: {
  card: Aicard;
  where: 'teamHome' | 'profile';
  children?: React.ReactNode;
}) {
  const { t } = useTranslation('aicard');
  const style = styleOf(card.style);
  const avatar = safeImageUrl(card.avatarUrl);
  const name = card.name?.trim() || t('unnamed');
  return (
    <article
      aria-label={name}
      data-card-id={card.id}
      className="flex flex-col gap-2 overflow-hidden rounded-lg border bg-white"
    >
      <div data-testid="card-accent" style={{ backgroundColor: style.accent }} className="h-1.5" />
      <div className="flex items-center gap-3 px-3">
        {avatar ? (
          <img src={avatar} alt="" className="h-12 w-12 rounded-full object-cover" />
        ) : (
          <span
            aria-hidden="true"
            className="flex h-12 w-12 items-center justify-center rounded-full bg-gray-200"
          >
            {[...name].slice(0, 1).join('')}
          </span>
        )}
        <div className="flex flex-col">
          <span className="text-xs text-gray-500">{typeLabelOf(card.type, where)}</span>
          <span className="font-semibold">{name}</span>
          {card.title?.trim() && <span className="text-sm">{card.title.trim()}</span>}
        </div>
      </div>
      <ul className="flex flex-col gap-1 px-3 pb-3 text-sm">
        {visibleContactLines(card).map((line) => (
          <li key={line.kind}>
            <span className="text-gray-500">{t(`contact.${line.kind}`)}</span> {line.text}
          </li>
        ))}
      </ul>
      {children}
    </article>
  );
}
