// Notices for the service AI (assist suggestions, consult): handed to their listeners as they
// come, nothing stored.
import { PUSHES } from '@/realtime/pushCatalogue';
import { NOTICE_NAME, type SocketEnvelope } from '@/realtime/socketEnvelope';
import type { Raw } from './deliveryBase';

export type ServiceAiNoticeListener = (notice: {
  code: string;
  event: string;
  content: Raw;
}) => void;

const serviceAiListeners = new Set<ServiceAiNoticeListener>();
const SERVICE_AI_CODES: ReadonlySet<string> = new Set([
  ...PUSHES.aiAssistMessage.codes,
  ...PUSHES.consultRobotMessage.codes,
]);

export function onServiceAiNotice(listener: ServiceAiNoticeListener): () => void {
  serviceAiListeners.add(listener);
  return () => serviceAiListeners.delete(listener);
}

/** Whether the envelope is a notice for the service AI. */
export const isServiceAiNotice = (envelope: SocketEnvelope) =>
  envelope.name === NOTICE_NAME && SERVICE_AI_CODES.has(envelope.code);

/** Tells every listener the notice. */
export function tellServiceAi(envelope: SocketEnvelope, content: Raw): void {
  const notice = { code: envelope.code, event: envelope.event, content };
  for (const listener of serviceAiListeners) listener(notice);
}
