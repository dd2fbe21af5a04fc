// One customer in a list: avatar (with the favourite mark), display name, VIP badge, and a menu
// (also on right click) to toggle the favourite and the VIP mark or view the profile. A list
// mounts many cards as it scrolls: a card takes the list's texts and renders again only when its
// own props change.
import { memo, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { CrmClient } from '../crmTypes';
import { displayName, paletteColor } from '../crmValues';

export interface CardActions {
  onOpen(client: CrmClient, withProfile: boolean): void;
  onToggleFavorite(client: CrmClient): void;
  onToggleVip(client: CrmClient): void;
  onViewProfile(client: CrmClient): void;
}

/** The texts every card shows, read once by the list. */
export interface CardTexts {
  openWithProfile: string;
  favoriteMark: string;
  vipBadge: string;
  menu: string;
}

export function useCardTexts(): CardTexts {
  const { t } = useTranslation('crm');
  return useMemo(
    () => ({
      openWithProfile: t('card.openWithProfile'),
      favoriteMark: t('card.favoriteMark'),
      vipBadge: t('card.vipBadge'),
      menu: t('card.menu'),
    }),
    [t],
  );
}

/** The avatar's picture: only http(s) addresses are shown as images. */
const avatarImage = (avatar: string | null) =>
  avatar && /^https?:\/\//.test(avatar) ? avatar : null;
const initialOf = (name: string) => Array.from(name)[0] ?? '';

export function CustomerAvatar({
  name,
  avatar,
  id,
  size = 40,
}: {
  name: string;
  avatar: string | null;
  id: string;
  size?: number;
}) {
  const style = { width: size, height: size };
  const image = avatarImage(avatar);
  if (image) {
    return <img src={image} alt="" className="shrink-0 rounded-full object-cover" style={style} />;
  }
  return (
    <span
      className="flex shrink-0 items-center justify-center rounded-full text-sm font-medium text-white"
      style={{ ...style, backgroundColor: paletteColor(id, 0) }}
      aria-hidden="true"
    >
      {initialOf(name)}
    </span>
  );
}

function CardMenu({
  client,
  favorite,
  actions,
  onChosen,
}: {
  client: CrmClient;
  favorite: boolean;
  actions: CardActions;
  onChosen(): void;
}) {
  const { t } = useTranslation('crm');
  const items: Array<[string, () => void]> = [
    [favorite ? t('card.unfavorite') : t('card.favorite'), () => actions.onToggleFavorite(client)],
    [client.isVIP ? t('card.unmarkVip') : t('card.markVip'), () => actions.onToggleVip(client)],
    [t('card.viewProfile'), () => actions.onViewProfile(client)],
  ];
  return (
    <div
      role="menu"
      className="absolute right-2 top-12 z-10 w-36 rounded border bg-white py-1 text-sm shadow"
      onClick={(event) => event.stopPropagation()}
    >
      {items.map(([text, action]) => (
        <button
          key={text}
          type="button"
          role="menuitem"
          className="block w-full px-3 py-1 text-left hover:bg-slate-100"
          onClick={() => {
            onChosen();
            action();
          }}
        >
          {text}
        </button>
      ))}
    </div>
  );
}

export const CustomerCard = memo(function CustomerCard({
  client,
  favorite,
  actions,
  texts,
}: {
  client: CrmClient;
  favorite: boolean;
  actions: CardActions;
  texts: CardTexts;
}) {
  // The list hands a card's elements to another customer as it scrolls: the open menu belongs to
  // the customer it was opened for.
  const [menuFor, setMenuFor] = useState<string | null>(null);
  const menuOpen = menuFor === client.id;
  const setMenuOpen = (open: boolean) => setMenuFor(open ? client.id : null);
  const name = displayName(client);
  const image = avatarImage(client.avatar);
  return (
    <div
      role="listitem"
      data-customer-id={client.id}
      className="relative flex h-16 cursor-pointer items-center gap-3 px-3 hover:bg-slate-50"
      onClick={() => actions.onOpen(client, false)}
      onContextMenu={(event) => {
        event.preventDefault();
        setMenuOpen(true);
      }}
    >
      {/* the button is the avatar itself: one element fewer in every card */}
      <button
        type="button"
        className="relative flex h-10 w-10 shrink-0 items-center justify-center rounded-full text-sm font-medium text-white"
        style={image ? undefined : { backgroundColor: paletteColor(client.id, 0) }}
        aria-label={texts.openWithProfile}
        onClick={(event) => {
          event.stopPropagation();
          actions.onOpen(client, true);
        }}
      >
        {image ? (
          <img src={image} alt="" className="h-10 w-10 rounded-full object-cover" />
        ) : (
          initialOf(name)
        )}
        {favorite && (
          <span
            className="absolute -bottom-0.5 -left-0.5 text-[10px] text-amber-500"
            aria-label={texts.favoriteMark}
          >
            ★
          </span>
        )}
      </button>
      <span className="min-w-0 flex-1 truncate text-sm font-medium" data-testid="customer-name">
        {name}
      </span>
      {client.isVIP && (
        <span
          className="rounded bg-amber-100 px-1 text-[10px] text-amber-700"
          data-testid="vip-badge"
        >
          {texts.vipBadge}
        </span>
      )}
      <button
        type="button"
        className="px-1 text-slate-400 hover:text-slate-700"
        aria-label={texts.menu}
        aria-haspopup="menu"
        onClick={(event) => {
          event.stopPropagation();
          setMenuOpen(!menuOpen);
        }}
      >
        ⋯
      </button>
      {menuOpen && (
        <CardMenu
          client={client}
          favorite={favorite}
          actions={actions}
          onChosen={() => setMenuOpen(false)}
        />
      )}
    </div>
  );
});
