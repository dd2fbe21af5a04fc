// The one call the client is in, and where its setting-up stands. Shared by every chat window;
// nothing is kept across page loads.
import { create } from 'zustand';
import type { CallBusinessStatus, CallJoinMode, CallSession } from '../callTypes';

export type CallJoinFunction<A> = (args: A) => Promise<CallSession>;

export interface CallStoreState {
  activeCall: CallSession | null;
  businessStatus: CallBusinessStatus;
  lastEndedCallId: string | null;
  /** Creates and joins: "creating", then "joining" once the session is there. */
  startOrJoinCall<A extends object>(
    joinCall: CallJoinFunction<A & { joinMode: CallJoinMode }>,
    args: A,
  ): Promise<CallSession>;
  /** Joins a running call: "joining" throughout. */
  joinExistingCall<A>(joinCall: CallJoinFunction<A>, args: A): Promise<CallSession>;
  setActiveCall(session: CallSession): void;
  endLocalCall(): void;
}

export const INITIAL_CALL_STATE = {
  activeCall: null,
  businessStatus: 'idle',
  lastEndedCallId: null,
} as const satisfies Pick<CallStoreState, 'activeCall' | 'businessStatus' | 'lastEndedCallId'>;

export const useCallStore = create<CallStoreState>()((set) => ({
  ...INITIAL_CALL_STATE,
  async startOrJoinCall(joinCall, args) {
    set({ businessStatus: 'creating' });
    try {
      const session = await joinCall({ ...args, joinMode: 'audio_video' });
      set({ businessStatus: 'joining' });
      return session;
    } catch (error) {
      set({ businessStatus: 'failed' });
      throw error;
    }
  },
  async joinExistingCall(joinCall, args) {
    set({ businessStatus: 'joining' });
    try {
      return await joinCall(args);
    } catch (error) {
      set({ businessStatus: 'failed' });
      throw error;
    }
  },
  setActiveCall(session) {
    set({ activeCall: session, businessStatus: 'active' });
  },
  endLocalCall() {
    set((state) => ({
      activeCall: null,
      businessStatus: 'ended',
      lastEndedCallId: state.activeCall?.callId ?? state.lastEndedCallId,
    }));
  },
}));

export function resetCallStoreForTests(): void {
  useCallStore.setState({ ...INITIAL_CALL_STATE });
}
