// The page's socket client, on the environment's socket URL and path with the page's timings.
import { appEnvironment } from '@/api/environment';
import { PAGE_RECONNECT_TIMINGS, SocketClient } from './socketClient';

export const socketClient = new SocketClient({
  socketUrl: appEnvironment.socketUrl,
  socketPath: appEnvironment.socketPath,
  timings: PAGE_RECONNECT_TIMINGS,
});
