// The list of members to mention under the composer's text, with the one Enter picks marked.
import { useTranslation } from 'react-i18next';
import type { CandidateState } from './useMentionCandidates';
import { filterMentionCandidates, type MentionCandidate } from './mentions';

interface MentionPickerProps {
  state: CandidateState;
  /** The candidates matching the typed name, in the order shown. */
  shown: readonly MentionCandidate[];
  highlighted: number;
  onPick(candidate: MentionCandidate): void;
  onRetry(): void;
}

/** The candidates the picker shows for the typed name (none until they are loaded). */
export function shownCandidates(state: CandidateState, query: string | null): MentionCandidate[] {
  if (query === null || state.status !== 'ready') return [];
  return filterMentionCandidates(state.candidates, query);
}

export function MentionPicker({ state, shown, highlighted, onPick, onRetry }: MentionPickerProps) {
  const { t } = useTranslation('chat');
  if (state.status === 'error')
    return (
      <div className="absolute bottom-full left-2 mb-1 rounded border bg-white p-2 text-xs shadow">
        <span>{t('composer.mentions.loadFailed')}</span>
        <button type="button" className="ml-2 text-sky-600" onClick={onRetry}>
          {t('composer.mentions.retry')}
        </button>
      </div>
    );
  if (shown.length === 0) return null;
  return (
    <ul
      role="listbox"
      aria-label={t('composer.mentions.label')}
      className="absolute bottom-full left-2 mb-1 max-h-48 w-56 overflow-y-auto rounded border bg-white text-sm shadow"
    >
      {shown.map((candidate, index) => (
        <li
          key={candidate.id}
          role="option"
          aria-selected={index === highlighted}
          className={`cursor-pointer px-3 py-1 hover:bg-slate-100 ${index === highlighted ? 'bg-slate-100' : ''}`}
          onMouseDown={(event) => {
            event.preventDefault();
            onPick(candidate);
          }}
        >
          {candidate.tokenText}
        </li>
      ))}
    </ul>
  );
}
