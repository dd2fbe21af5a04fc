// Text: the markdown subset when the text uses it and mentions nothing, else plain text with its
// links, mentions and marked keywords. A click never navigates the page.
import { useMemo, type MouseEvent } from 'react';
import { createLogger } from '@/lib/logger';
import type { ChatMessage } from '../../chatTypes';
import { messageMedia } from '../mediaSeam';
import { hasMarkdown, renderMarkdown, textSegments } from '../richText';
import { openMessageLink, safeImageUrl } from '../safeLinks';

const log = createLogger('TextBubble');

export interface TextBubbleProps {
  message: ChatMessage;
  text?: string;
  keyword?: string;
  nameOf?: (memberId: string) => string | undefined;
  onSubmitLink?: (value: string, message: ChatMessage) => void;
}

export function TextBubble({
  message,
  text = message.text,
  keyword,
  nameOf,
  onSubmitLink,
}: TextBubbleProps) {
  const mentions = message.mentions ?? [];
  const markdown = mentions.length === 0 && hasMarkdown(text);
  const html = useMemo(() => (markdown ? renderMarkdown(text) : ''), [markdown, text]);
  if (markdown) {
    const onClick = (event: MouseEvent<HTMLDivElement>) => {
      const target = event.target as Element;
      const image = target.closest('img');
      if (image) {
        event.preventDefault();
        messageMedia().preview(message, safeImageUrl(image.getAttribute('src')) ?? undefined);
        return;
      }
      const anchor = target.closest('a');
      if (anchor) {
        event.preventDefault();
        openMessageLink(anchor.getAttribute('href'));
      }
    };
    return (
      <div
        data-testid="markdown-body"
        className="message-markdown break-words text-sm"
        onClick={onClick}
        dangerouslySetInnerHTML={{ __html: html }}
      />
    );
  }
  const submit = (value: string) => {
    if (onSubmitLink) onSubmitLink(value, message);
    else log.info('submit link has no handler in this window');
  };
  return (
    <div data-testid="text-body" className="whitespace-pre-wrap break-words text-sm">
      {textSegments(text, { mentions, nameOf, keyword }).map((segment, index) => {
        switch (segment.kind) {
          case 'link':
            return (
              <a
                key={index}
                href={segment.href}
                className="text-sky-600 underline"
                onClick={(event) => {
                  event.preventDefault();
                  openMessageLink(segment.href);
                }}
              >
                {segment.text}
              </a>
            );
          case 'submit':
            return (
              <a
                key={index}
                role="button"
                tabIndex={0}
                className="cursor-pointer text-sky-600 underline"
                onClick={(event) => {
                  event.preventDefault();
                  submit(segment.value);
                }}
              >
                {segment.text}
              </a>
            );
          case 'mention':
            return (
              <strong key={index} className="text-sky-700">
                {segment.text}
              </strong>
            );
          case 'mark':
            return <mark key={index}>{segment.text}</mark>;
          default:
            return <span key={index}>{segment.text}</span>;
        }
      })}
    </div>
  );
}
