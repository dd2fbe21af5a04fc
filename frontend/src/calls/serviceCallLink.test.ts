// The service flow learns which room holds the active call.
import { afterEach, describe, expect, it } from 'vitest';
import { resetServiceCalls, useServiceCallStore } from '@/chat/service/callState';
import type { CallSession } from './callTypes';
import { linkServiceCalls } from './serviceCallLink';
import { INITIAL_CALL_STATE, useCallStore } from './store/callStore';

const inRoom = (roomId: string) => ({ callId: `call-${roomId}`, roomId }) as unknown as CallSession;
const connected = () => useServiceCallStore.getState().connectedRoomIds;

afterEach(() => {
  useCallStore.setState(INITIAL_CALL_STATE);
  resetServiceCalls();
});

describe('the active call for the service flow', () => {
  it('marks the active call’s room, moves with it and clears when it ends', () => {
    const stop = linkServiceCalls();
    useCallStore.setState({ activeCall: inRoom('r1') });
    expect(connected()).toEqual(['r1']);
    useCallStore.setState({ activeCall: inRoom('r2') });
    expect(connected()).toEqual(['r2']);
    useCallStore.setState({ activeCall: null });
    expect(connected()).toEqual([]);
    stop();
    useCallStore.setState({ activeCall: inRoom('r3') });
    expect(connected()).toEqual([]);
  });
});
