// A displayable URL for a media source, with one recovery on a display error: an image showing
// its primary URL switches once to a different fallback the page may fetch, else one download by
// file id is tried.
import { useCallback, useEffect, useRef, useState } from 'react';
import { fetchableMediaUrl } from '../messages/safeLinks';
import { downloadIntoCache, resolveMediaUrl, type MediaSource } from './resolveMedia';

export interface ResolvedMediaState {
  url?: string;
  hasError: boolean;
  isLoading: boolean;
  handleError: () => void;
  reload: () => void;
}

export function useResolvedMediaUrl(source: MediaSource): ResolvedMediaState {
  const { primaryUrl, fallbackUrl, fileId, mediaType, preferThumbnail } = source;
  const [state, setState] = useState<{ url?: string; hasError: boolean; isLoading: boolean }>({
    hasError: false,
    isLoading: true,
  });
  const [generation, setGeneration] = useState(0);
  const recovery = useRef({ switched: false, downloaded: false, running: false });

  useEffect(() => {
    let live = true;
    recovery.current = { switched: false, downloaded: false, running: false };
    setState((previous) => ({ ...previous, isLoading: true }));
    void resolveMediaUrl({ primaryUrl, fallbackUrl, fileId, mediaType, preferThumbnail }).then(
      (resolved) => {
        if (live) setState({ ...resolved, isLoading: false });
      },
    );
    return () => {
      live = false;
    };
  }, [primaryUrl, fallbackUrl, fileId, mediaType, preferThumbnail, generation]);

  const handleError = useCallback(() => {
    const flags = recovery.current;
    const fallback = fetchableMediaUrl(fallbackUrl);
    if (
      mediaType === 'image' &&
      !flags.switched &&
      state.url === primaryUrl?.trim() &&
      fallback &&
      fallback !== state.url
    ) {
      flags.switched = true;
      setState({ url: fallback, hasError: false, isLoading: false });
      return;
    }
    if (flags.running || flags.downloaded || !fileId?.trim()) {
      if (!flags.running)
        setState((previous) => ({ ...previous, hasError: true, isLoading: false }));
      return;
    }
    flags.running = true;
    flags.downloaded = true;
    downloadIntoCache({ primaryUrl, fallbackUrl, fileId, mediaType, preferThumbnail })
      .then((url) => setState({ url, hasError: false, isLoading: false }))
      .catch(() => setState((previous) => ({ ...previous, hasError: true, isLoading: false })))
      .finally(() => {
        flags.running = false;
      });
  }, [primaryUrl, fallbackUrl, fileId, mediaType, preferThumbnail, state.url]);

  const reload = useCallback(() => setGeneration((value) => value + 1), []);
  return { ...state, handleError, reload };
}
