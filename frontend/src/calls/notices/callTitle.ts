// The names and titles of call texts.
import type { IncomingCallNotice } from '../callTypes';
import { CALLER_NAME_KEYS, firstText } from './noticeFields';

export const SOMEBODY = '有人';

/** The notice's first caller name that is not blank, else "有人". */
export function callerNameOf(notice: Partial<IncomingCallNotice>): string {
  return firstText(notice as Record<string, unknown>, CALLER_NAME_KEYS)?.trim() ?? SOMEBODY;
}

/** "<name>正在語音通話", with "等<N>人" after the name when more than one person is in it. */
export function callTitle(name: string, participantCount?: number | null): string {
  const count = typeof participantCount === 'number' && participantCount > 1 ? participantCount : 0;
  return `${name}${count ? `等${count}人` : ''}正在語音通話`;
}
