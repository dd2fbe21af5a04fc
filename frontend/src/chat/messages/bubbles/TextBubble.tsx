// Text: the markdown subset when the text uses it and mentions nothing, else plain text with its
// links, mentions and marked keywords. A click never navigates the page.
import { useState, type MouseEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { createLogger } from '@/lib/logger';
import { keptPerObject } from '@/lib/keptPerObject';
import type { ChatMessage } from '../../chatTypes';
import { messageMedia } from '../mediaSeam';
import { hasMarkdown, renderMarkdown, textSegments, type TextSegment } from '../richText';
import { openMessageLink, safeImageUrl } from '../safeLinks';
import { BUBBLE_TEXT_LIMIT, cappedText } from '../textLimits';

const log = createLogger('TextBubble');

// The page's reset strips element styles; the markdown subset gets its own.
const MARKDOWN_STYLE = [
  'break-words text-sm space-y-1',
  '[&_h1]:text-lg [&_h1]:font-bold [&_h2]:text-base [&_h2]:font-bold [&_h3]:font-semibold',
  '[&_h4]:font-semibold [&_h5]:font-semibold [&_h6]:font-semibold',
  '[&_ul]:list-disc [&_ol]:list-decimal [&_ul]:pl-5 [&_ol]:pl-5',
  '[&_blockquote]:border-l-4 [&_blockquote]:border-slate-300 [&_blockquote]:pl-2 [&_blockquote]:text-slate-600',
  '[&_code]:rounded [&_code]:bg-slate-200/70 [&_code]:px-1 [&_code]:font-mono [&_code]:text-[0.85em]',
  '[&_pre]:overflow-x-auto [&_pre]:rounded [&_pre]:bg-slate-200/70 [&_pre]:p-2 [&_pre_code]:bg-transparent [&_pre_code]:p-0',
  '[&_a]:text-sky-600 [&_a]:underline [&_hr]:my-2 [&_hr]:border-slate-300',
  '[&_table]:border-collapse [&_td]:border [&_th]:border [&_td]:border-slate-300 [&_th]:border-slate-300',
  '[&_td]:px-2 [&_th]:px-2 [&_th]:bg-slate-100 [&_img]:max-w-full [&_img]:cursor-zoom-in',
].join(' ');

// the markup of a message's text, kept per message: a scrolling list hands its rows the same
// messages again
const bodyFor = keptPerObject(
  (
    message: ChatMessage,
    text: string,
    keyword: string | undefined,
    nameOf: ((memberId: string) => string | undefined) | undefined,
  ): { markdown: true; html: string } | { markdown: false; segments: TextSegment[] } => {
    const mentions = message.mentions ?? [];
    if (mentions.length === 0 && hasMarkdown(text))
      return { markdown: true, html: renderMarkdown(text, keyword) };
    return { markdown: false, segments: textSegments(text, { mentions, nameOf, keyword }) };
  },
);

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
  const { t } = useTranslation('chat');
  const [whole, setWhole] = useState(false);
  if (!text.trim())
    return (
      <div data-testid="text-unsupported" className="text-sm italic text-slate-500">
        {t('messages.unsupported')}
      </div>
    );
  const { shown, cut } = cappedText(text, BUBBLE_TEXT_LIMIT);
  if (cut && whole)
    return (
      <textarea
        data-testid="text-whole"
        readOnly
        aria-label={t('messages.wholeText')}
        className="h-64 w-[32rem] max-w-full resize-y bg-transparent text-sm"
        value={text}
      />
    );
  const body = bodyFor(message, shown, keyword, nameOf);
  const showAll = cut ? (
    <button
      type="button"
      data-testid="text-show-all"
      className="mt-1 block text-xs text-sky-600 underline"
      onClick={() => setWhole(true)}
    >
      {t('messages.showAll')}
    </button>
  ) : null;
  if (body.markdown) {
    const html = body.html;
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
    const markdown = (
      <div
        data-testid="markdown-body"
        className={MARKDOWN_STYLE}
        onClick={onClick}
        onAuxClick={onClick}
        dangerouslySetInnerHTML={{ __html: html }}
      />
    );
    return showAll ? (
      <div>
        {markdown}
        {showAll}
      </div>
    ) : (
      markdown
    );
  }
  const submit = (value: string) => {
    if (onSubmitLink) onSubmitLink(value, message);
    else log.info('submit link has no handler in this window');
  };
  const plain = (
    <div data-testid="text-body" className="whitespace-pre-wrap break-words text-sm">
      {body.segments.map((segment, index) => {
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
                onAuxClick={(event) => {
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
  return showAll ? (
    <div>
      {plain}
      {showAll}
    </div>
  ) : (
    plain
  );
}
