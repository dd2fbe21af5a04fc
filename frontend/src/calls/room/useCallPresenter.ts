// Whose screen the call window presents: the newest remote share that appears, else mine while I
// share, else nobody. A remote share taking over while I share stops mine.
import { useEffect, useRef, useState } from 'react';
import type { CallVideoTrack } from '../engine/callEngineTypes';
import { unwrapIdentity } from '../notices/callIdentity';

export interface CallPresenter {
  /** A remote share's video id, my identity, or null. */
  presenter: string | null;
  setPresenter(presenter: string | null): void;
  /** Whether any remote share was seen in this call. */
  remoteShareSeen(): boolean;
}

export function useCallPresenter(input: {
  localIdentity: string;
  videoTracks: readonly CallVideoTrack[];
  sharing: boolean;
  stopMyShare(): void;
}): CallPresenter {
  const { localIdentity, videoTracks, sharing } = input;
  const [presenter, setPresenter] = useState<string | null>(null);
  const seen = useRef(new Set<string>());
  const stoppedFor = useRef(new Set<string>());
  const stopMyShare = useRef(input.stopMyShare);
  stopMyShare.current = input.stopMyShare;
  const local = unwrapIdentity(localIdentity);
  const remoteShares = videoTracks
    .filter(
      (track) =>
        track.source === 'screen_share' && unwrapIdentity(track.participantIdentity) !== local,
    )
    .map((track) => track.id);
  const sharesKey = remoteShares.join('\n');

  useEffect(() => {
    const listed = sharesKey ? sharesKey.split('\n') : [];
    const fresh = listed.filter((id) => !seen.current.has(id));
    for (const id of fresh) seen.current.add(id);
    const newest = fresh.at(-1);
    setPresenter((current) => {
      if (newest !== undefined) return newest;
      if (current === null || current === localIdentity || listed.includes(current)) return current;
      return null;
    });
  }, [sharesKey, localIdentity]);

  // somebody else presenting while I share ends my share, once per remote share
  useEffect(() => {
    if (!sharing || presenter === null || presenter === localIdentity) return;
    if (!seen.current.has(presenter) || stoppedFor.current.has(presenter)) return;
    stoppedFor.current.add(presenter);
    stopMyShare.current();
  }, [sharing, presenter, localIdentity]);

  return { presenter, setPresenter, remoteShareSeen: () => seen.current.size > 0 };
}
