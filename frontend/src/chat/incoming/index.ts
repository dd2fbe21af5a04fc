// Incoming messages, read state and notifications of the chat store.
export {
  handleIncomingMessage,
  installIncomingPipeline,
  openRoomFromNotification,
  uninstallIncomingPipeline,
} from './pipeline';
export { applyToLists as applyMessageToRoomLists } from './applyMessage';
export { getFirstUnreadMessageId, markRoomAsRead } from './readState';
export { whenIncomingIdle } from './incomingWork';
export { startRealtimeSync, stopRealtimeSync } from './realtimeSync';
