// The mention candidates of a room, loaded once when the picker first opens: the window's
// members (or the task's) when it has them, else the room fetched from the server.
import { useCallback, useEffect, useRef, useState } from 'react';
import { createLogger } from '@/lib/logger';
import { chatRepository } from '../chatRepository';
import { useRoomListStore } from '../stores/roomListStore';
import type { RoomMember } from '../chatTypes';
import { buildMentionCandidates, type MentionCandidate } from './mentions';

const log = createLogger('Composer');

export type CandidateState =
  | { status: 'idle' | 'loading' }
  | { status: 'ready'; candidates: MentionCandidate[] }
  | { status: 'error' };

export function useMentionCandidates(
  roomId: string,
  wanted: boolean,
  taskMembers?: readonly RoomMember[],
): { state: CandidateState; retry: () => void } {
  const [state, setState] = useState<CandidateState>({ status: 'idle' });
  const attempt = useRef(0);
  const load = useCallback(async () => {
    const run = ++attempt.current;
    setState({ status: 'loading' });
    try {
      let members: readonly RoomMember[] | undefined = taskMembers;
      if (!members) {
        const known = useRoomListStore.getState().roomSnapshotsById[roomId]?.members;
        members = known?.length
          ? known
          : (await chatRepository().getRoomById(roomId, { refresh: true }))?.members;
      }
      if (run !== attempt.current) return;
      if (!members) throw new Error('no member list');
      setState({ status: 'ready', candidates: buildMentionCandidates(members) });
    } catch (error) {
      log.warn('mention candidates not loaded', { roomId, error: String(error) });
      if (run === attempt.current) setState({ status: 'error' });
    }
  }, [roomId, taskMembers]);

  useEffect(() => {
    attempt.current += 1;
    setState({ status: 'idle' });
  }, [roomId]);

  useEffect(() => {
    if (wanted && state.status === 'idle') void load();
  }, [wanted, state.status, load]);

  return { state, retry: () => void load() };
}
