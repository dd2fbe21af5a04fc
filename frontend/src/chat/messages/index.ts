// Message kinds and how they render: the display model, bubbles, menu rules and previews.
export { MessageItem, clockText, type MessageItemProps } from './MessageItem';
export {
  messageDisplayOf,
  displayFormOf,
  displayNameOf,
  isMine,
  isSystemLine,
  isCallEvent,
  startsGroup,
  normalizedChannel,
  customerRoomSenderLabel,
  handoverActionText,
  GROUP_GAP_MS,
  type MessageDisplay,
  type Viewer,
} from './displayModel';
export { applyDisplayView, rereadForViewer, serviceIdentityOf } from './messageViews';
export { attachmentFileId, fileIdFromUrl, isFileId } from './fileIds';
export {
  imageDisplaySize,
  byteSizeText,
  fileLabelOf,
  shortFileName,
  videoDurationText,
  voiceDurationText,
} from './mediaSizes';
export { receiptOf, type Receipt } from './receipts';
export { actionAllowed, RECALL_WINDOW_MS, type MessageActionId } from './menuRules';
export {
  registerMessageAction,
  menuEntriesFor,
  runMessageAction,
  clearMessageActions,
  type MessageActionHandler,
  type MessageActionTarget,
} from './messageActions';
export {
  displayTextOf,
  roomPreviewOf,
  roomListLine,
  replyPreviewOf,
  replySummaryOf,
  PLACEHOLDERS,
  type Placeholders,
} from './previews';
export { usePlaceholders, useReplySummaryTexts } from './usePlaceholders';
export { setMessageMedia, type MessageMedia, type DownloadState } from './mediaSeam';
export { safeLinkUrl, openMessageLink } from './safeLinks';
