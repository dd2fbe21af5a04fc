// A room row's avatar: the product logo with the room's initial for the personal and system
// rooms; for every other room its stored picture (an http(s) address, else a file id read through
// the avatar service), else the first character of the name on the colour of the id.
import { useEffect, useState } from 'react';
import { safeImageUrl } from '@/aicard/cardLinks';
import { PRODUCT_LOGO_SVG } from '@/lib/productLogo';
import { avatarImageOf } from '@/tenant/avatarImage';
import { avatarColorOf } from '../roomListRules';

/** The picture of a stored avatar, or null while it loads, when it has none or it is broken. */
function useAvatarPicture(avatar: string | undefined): string | null {
  const direct = safeImageUrl(avatar);
  const fileId = direct || !avatar ? '' : avatar.trim();
  const [loaded, setLoaded] = useState<{ fileId: string; url: string | null } | null>(null);
  useEffect(() => {
    if (!fileId) return;
    let live = true;
    void avatarImageOf(fileId).then((url) => live && setLoaded({ fileId, url }));
    return () => {
      live = false;
    };
  }, [fileId]);
  if (direct) return direct;
  return loaded?.fileId === fileId ? loaded.url : null;
}

export interface RoomAvatarProps {
  roomId: string;
  avatar: string | undefined;
  /** The personal and system rooms: the product logo with the initial. */
  basic: boolean;
  initial: string;
  transferRing: boolean;
  onClick(): void;
}

export function RoomAvatar({
  roomId,
  avatar,
  basic,
  initial,
  transferRing,
  onClick,
}: RoomAvatarProps) {
  const picture = useAvatarPicture(basic ? undefined : avatar);
  const [broken, setBroken] = useState<string | null>(null);
  const ring = transferRing ? 'ring-2 ring-amber-400' : '';
  const shown = picture && broken !== picture ? picture : null;
  return (
    <div
      className={`relative flex h-10 w-10 items-center justify-center overflow-visible rounded-full text-sm font-medium text-white ${ring}`}
      style={basic || shown ? undefined : { backgroundColor: avatarColorOf(roomId) }}
      data-testid="room-avatar"
      data-avatar={basic ? 'logo' : shown ? 'image' : 'initial'}
      onClick={(event) => {
        event.stopPropagation();
        onClick();
      }}
    >
      {basic ? (
        <>
          <span
            className="block h-10 w-10"
            data-testid="room-logo"
            dangerouslySetInnerHTML={{ __html: PRODUCT_LOGO_SVG }}
          />
          <span className="absolute -bottom-0.5 -right-0.5 flex h-4 min-w-4 items-center justify-center rounded-full border border-white bg-sky-600 px-0.5 text-[9px] leading-none">
            {initial}
          </span>
        </>
      ) : shown ? (
        <img
          src={shown}
          alt=""
          className="h-10 w-10 rounded-full object-cover"
          onError={() => setBroken(shown)}
        />
      ) : (
        initial
      )}
    </div>
  );
}
