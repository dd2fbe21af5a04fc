// Media of a host the page does not fetch from, as a link to it: a click leaves through the
// system's opener like any message link.
import type { MouseEvent } from 'react';
import { openMessageLink } from '../safeLinks';

export function OutsideMediaLink({
  href,
  label,
  tone = 'text-sky-600',
}: {
  href: string;
  label?: string;
  /** The text colour class: the default on light backgrounds. */
  tone?: string;
}) {
  const open = (event: MouseEvent) => {
    event.preventDefault();
    event.stopPropagation();
    openMessageLink(href);
  };
  return (
    <a
      href={href}
      data-testid="outside-media-link"
      className={`break-all text-xs underline ${tone}`}
      onClick={open}
    >
      {label?.trim() || href}
    </a>
  );
}
