// The composer of a chat window and the sends it makes.
export { sendToRoom, openMergeTarget, textInputOf } from './sendToRoom';
export type { RoomSendHandler, SendToRoomOptions, SendToRoomOutcome } from './sendToRoom';
export { sendMessage, SEND_FAILED_PREVIEW } from '../sending/sendMessage';
export { resendMessage, resendInputOf } from '../sending/resendMessage';
export { TakeoverConfirmationRequiredError } from '../sending/sendErrors';
export { registerSendOwnershipCheck } from '../sending/sendOwnership';
export { registerTakeoverPrompt } from '../sending/takeoverPrompt';
export { setRoomOpener } from '../sending/roomOpener';
export { putRoomMessage, replaceRoomMessage, roomMessagesOf } from '../sending/roomMessages';
export { setReplyTarget, useComposerStore } from './composerStore';
export { Composer, isSendingEnter } from './Composer';
export type { ComposerProps } from './Composer';
export { installComposer } from './installComposer';
export { openSystemPane } from './systemPanes';
export type { SystemPane } from './systemPanes';
export { registerBusinessCardSource } from './businessCard';
export type { BusinessCard, BusinessCardSource } from './businessCard';
