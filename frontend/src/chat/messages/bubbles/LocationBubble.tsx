// A location: its title or address and the map preview.
import type { ChatMessage } from '../../chatTypes';
import { nonBlank } from '../../messageContent';
import { useMediaUrl } from './useMedia';

export function LocationBubble({ message }: { message: ChatMessage }) {
  const location = message.location ?? {};
  const title = nonBlank(location.title);
  const address = nonBlank(location.address);
  const map = useMediaUrl(message, 'map');
  return (
    <div
      data-testid="location-bubble"
      className="w-60 overflow-hidden rounded-lg border border-slate-200 bg-white"
    >
      <div className="px-3 py-2 text-sm">
        <div className="font-medium">{title ?? address ?? ''}</div>
        {title && address && <div className="text-xs text-slate-500">{address}</div>}
      </div>
      {map ? (
        <img src={map} alt="" className="h-28 w-full object-cover" />
      ) : (
        <div className="h-28 bg-slate-100" />
      )}
    </div>
  );
}
