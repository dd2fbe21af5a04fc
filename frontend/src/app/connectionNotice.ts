// What the banner above the main area says about the connection: the network (the system's
// monitor) and the real-time channel (its state). The network banner counts only while the
// channel is not connected, since a machine without a default route may still reach the
// platform; the channel's own notice starts with a loss the client did not ask for and ends
// with "back" once it is connected again.
import type { ConnectionState, ConnectionStateChange } from '@/realtime/socketClient';

export type ConnectionNotice = 'none' | 'offline' | 'lost' | 'connecting' | 'back';

export interface ConnectionView {
  channel: ConnectionState;
  /** A loss the client did not cause is not yet repaired. */
  troubled: boolean;
  /** Connected again after a loss, until the banner has said so. */
  back: boolean;
}

/** The client's own closes (a manual reconnection, a logout) are no loss. */
const OWN_CLOSE = 'io client disconnect';

export const initialConnectionView = (channel: ConnectionState): ConnectionView => ({
  channel,
  troubled: channel === 'error',
  back: false,
});

export function followConnection(
  view: ConnectionView,
  change: ConnectionStateChange,
): ConnectionView {
  const { current, reason } = change;
  if (current === 'connected') return { channel: current, troubled: false, back: view.troubled };
  const lost = current === 'error' || (current === 'disconnected' && reason !== OWN_CLOSE);
  return { channel: current, troubled: view.troubled || lost, back: false };
}

export function connectionNotice(view: ConnectionView, online: boolean): ConnectionNotice {
  if (view.channel === 'connected') return view.back ? 'back' : 'none';
  if (!online) return 'offline';
  if (!view.troubled) return 'none';
  return view.channel === 'connecting' || view.channel === 'reconnecting' ? 'connecting' : 'lost';
}
