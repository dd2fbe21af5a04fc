// Letting go of audio and video elements. An element taken out of the page keeps its media
// pipeline (buffers, decoders, threads) until the garbage collector gets to it, so one the page
// is done with is emptied at once. But WebKitGTK's media player, torn down while its pipeline is
// still starting, can deadlock the page: the pipeline's streaming thread waits on the page's
// thread, which waits on the stream. An element still starting is emptied once it has its first
// data, or has failed.

const emptied = new WeakSet<HTMLMediaElement>();
/** The events after which an element that was still starting may be emptied. */
const SETTLING_EVENTS = ['loadeddata', 'error', 'ended', 'emptied'] as const;

function empty(element: HTMLMediaElement): void {
  if (emptied.has(element)) return;
  emptied.add(element);
  try {
    element.pause();
    element.removeAttribute('src');
    element.load();
  } catch {
    // an element that cannot be stopped is left to the garbage collector
  }
}

/** Whether the element's pipeline is past its start (or it never had one). */
function settled(element: HTMLMediaElement): boolean {
  return (
    element.readyState >= HTMLMediaElement.HAVE_CURRENT_DATA ||
    element.networkState === HTMLMediaElement.NETWORK_EMPTY ||
    element.networkState === HTMLMediaElement.NETWORK_NO_SOURCE ||
    Boolean(element.error) ||
    element.ended
  );
}

/** Frees the element's media pipeline: now when that is safe, else once it has started or failed. */
export function releaseMediaElement(element: HTMLMediaElement): void {
  if (settled(element)) {
    empty(element);
    return;
  }
  const later = () => {
    for (const type of SETTLING_EVENTS) element.removeEventListener(type, later);
    empty(element);
  };
  for (const type of SETTLING_EVENTS) element.addEventListener(type, later);
}
