// Letting go of media elements: emptied at once when past their start, else once started or failed.
import { describe, expect, it } from 'vitest';
import { releaseMediaElement } from './mediaElements';

function element(readyState: number, networkState: number) {
  const video = document.createElement('video');
  video.setAttribute('src', 'blob:app://localhost/clip');
  Object.defineProperty(video, 'readyState', { value: readyState });
  Object.defineProperty(video, 'networkState', { value: networkState });
  let loads = 0;
  video.load = () => void (loads += 1);
  video.pause = () => undefined;
  return { video, loads: () => loads };
}

describe('releasing a media element', () => {
  it.each([
    ['with its first data', HTMLMediaElement.HAVE_CURRENT_DATA, HTMLMediaElement.NETWORK_IDLE],
    ['with no source at all', HTMLMediaElement.HAVE_NOTHING, HTMLMediaElement.NETWORK_NO_SOURCE],
  ])('empties an element %s at once, and once only', (_case, ready, network) => {
    const { video, loads } = element(ready, network);
    releaseMediaElement(video);
    releaseMediaElement(video);
    expect(video.hasAttribute('src')).toBe(false);
    expect(loads()).toBe(1);
  });

  it.each(['loadeddata', 'error', 'ended'])(
    'leaves an element that is still starting until %s',
    (event) => {
      const { video, loads } = element(
        HTMLMediaElement.HAVE_NOTHING,
        HTMLMediaElement.NETWORK_LOADING,
      );
      releaseMediaElement(video);
      expect(video.getAttribute('src')).toBe('blob:app://localhost/clip');
      video.dispatchEvent(new Event(event));
      expect(video.hasAttribute('src')).toBe(false);
      video.dispatchEvent(new Event('loadeddata'));
      expect(loads()).toBe(1);
    },
  );
});
