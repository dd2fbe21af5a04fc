// A broadcast's messages as the customer gets them: texts as text, images, files with their
// size, and templates with their buttons.
import { useTranslation } from 'react-i18next';
import type { BroadcastContentItem } from './broadcastRecord';
import { formMessagesOf, isHttpLink } from './broadcastForm';

export function sizeText(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / 1024 / 1024).toFixed(2)} MB`;
}

const safeImage = (url: string | undefined) => (url && isHttpLink(url) ? url : undefined);

export function BroadcastPreview({ content }: { content: readonly BroadcastContentItem[] }) {
  const { t } = useTranslation('tenant');
  const messages = formMessagesOf(content);
  return (
    <ol className="flex flex-col gap-2">
      {messages.map((message) => (
        <li key={message.id} className="rounded bg-gray-50 p-2">
          {message.type === 'text' && <p className="whitespace-pre-wrap">{message.text}</p>}
          {message.type === 'image' && safeImage(message.file?.url) && (
            <img
              src={safeImage(message.file?.url)}
              alt={message.file?.name ?? ''}
              className="max-h-40"
            />
          )}
          {message.type === 'file' && (
            <p>
              {message.file?.name || t('adminBroadcast.message.types.file')}
              {' · '}
              {sizeText(message.file?.size ?? 0)}
            </p>
          )}
          {message.type === 'template' && (
            <div className="flex flex-col gap-1">
              {safeImage(message.image?.url) && (
                <img src={safeImage(message.image?.url)} alt="" className="max-h-32" />
              )}
              <strong>{message.title}</strong>
              <span className="text-xs">{message.subtitle}</span>
              <ul className="flex gap-2">
                {message.buttons.map((button) => (
                  <li key={button.id} className="rounded border px-2 text-xs">
                    {button.text}
                  </li>
                ))}
              </ul>
            </div>
          )}
        </li>
      ))}
    </ol>
  );
}
