export * from './socketEnvelope';
export * from './socketClient';
export { socketClient } from './socketInstance';
