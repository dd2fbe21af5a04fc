// A card: cover, title, description and up to three actions; handover cards show their status
// as a tilted stamp and drop their actions once they have one.
import { useRowTranslation } from '@/i18n/useRowTranslation';
import type { ChatMessage } from '../../chatTypes';
import { nonBlank } from '../../messageContent';
import { HANDOVER_CARD_TITLES } from '../displayModel';
import { openMessageLink, safeLinkUrl } from '../safeLinks';
import { useMediaUrl } from './useMedia';

export const MAX_CARD_ACTIONS = 3;

export type TemplateAction = Record<string, unknown> & { id: string; text: string };

export interface TemplateBubbleProps {
  message: ChatMessage;
  /** Relabels an action (the handover card's pending action). */
  labelOf?: (action: TemplateAction) => string;
  /** The window's own handling; false when it does not handle the action. */
  onAction?: (action: TemplateAction, message: ChatMessage) => boolean;
}

const linkOf = (action: Record<string, unknown>) => {
  const href = nonBlank(action.href) ?? nonBlank(action.url);
  const url = href ? safeLinkUrl(href) : null;
  return url && /^https?:/.test(url) ? url : null;
};

export function TemplateBubble({ message, labelOf, onAction }: TemplateBubbleProps) {
  const { t } = useRowTranslation('chat');
  const template = message.template;
  const cover = useMediaUrl(message, 'cover');
  if (!template) return null;
  const handover = HANDOVER_CARD_TITLES.has(template.title);
  const badge = template.statusBadge;
  const actions = (template.actions ?? [])
    .filter((a): a is TemplateAction => typeof a.id === 'string' && typeof a.text === 'string')
    .slice(0, MAX_CARD_ACTIONS);
  const shownActions = handover && badge ? [] : actions;
  const run = (action: TemplateAction) => {
    if (onAction?.(action, message)) return;
    const link = linkOf(action);
    if (link) openMessageLink(link);
  };
  const vertical = template.orientation !== 'horizontal';
  return (
    <div
      data-testid={handover ? 'handover-card' : 'template-card'}
      className="relative w-64 overflow-hidden rounded-lg border border-slate-200 bg-white"
    >
      {cover && (
        <img
          src={cover}
          alt=""
          className={vertical ? 'h-32 w-full object-cover' : 'h-20 w-20 object-cover'}
        />
      )}
      <div className="space-y-1 p-3">
        <div className="text-sm font-semibold">{template.title}</div>
        {template.subtitle && <div className="text-xs text-slate-600">{template.subtitle}</div>}
        {template.description && (
          <div className="text-xs text-slate-500">{template.description}</div>
        )}
        {!handover && badge && (
          <span
            className={`inline-block rounded px-1.5 text-[10px] ${badge.tone === 'success' ? 'bg-emerald-100 text-emerald-700' : 'bg-slate-100 text-slate-500'}`}
          >
            {badge.text}
          </span>
        )}
      </div>
      {handover && badge && (
        <span
          data-testid="handover-stamp"
          className={`absolute right-2 top-2 rotate-[-15deg] rounded border-2 px-2 py-0.5 text-xs font-bold ${badge.tone === 'success' ? 'border-emerald-500 text-emerald-600' : 'border-slate-400 text-slate-500'}`}
        >
          {badge.text}
        </span>
      )}
      {shownActions.length > 0 && (
        <div className="flex border-t border-slate-100">
          {shownActions.map((action) => (
            <button
              key={action.id}
              type="button"
              className="flex-1 py-2 text-xs text-sky-600 hover:bg-slate-50"
              onClick={() => run(action)}
            >
              {labelOf ? labelOf(action) : action.text}
            </button>
          ))}
        </div>
      )}
      {shownActions.length === 0 && !template.title && (
        <span>{t('messages.placeholders.card')}</span>
      )}
    </div>
  );
}
