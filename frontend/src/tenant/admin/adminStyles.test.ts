// The administration screens' own classes are styled: every tone a quota audit row or a robot
// card can take has a rule in the built stylesheet, and the cards and dialogs have theirs.
import { readFileSync } from 'node:fs';
import path from 'node:path';
import postcss from 'postcss';
import tailwindcss from 'tailwindcss';
import { describe, expect, it } from 'vitest';
import tailwindConfig from '../../../tailwind.config';
import { auditTone } from './quota/quotaRules';
import type { RobotCardState } from './robots/robotRecords';

const source = path.resolve(__dirname, '../../index.css');

async function builtSelectors(): Promise<Set<string>> {
  const result = await postcss([
    tailwindcss({ ...tailwindConfig, content: [{ raw: '' }] }),
  ]).process(readFileSync(source, 'utf8'), { from: source });
  const selectors = new Set<string>();
  result.root.walkRules((rule) => rule.selectors.forEach((selector) => selectors.add(selector)));
  return selectors;
}

const ROBOT_STATES: RobotCardState[] = [
  'current',
  'invalid',
  'pending',
  'expired',
  'occupied',
  'available',
];
const AUDIT_TONES = [
  ...new Set(['success', 'booked', 'pending', 'failed', 'anything'].map((s) => auditTone(s))),
];

describe('the administration stylesheet', () => {
  it('styles every audit tone, every robot state, the cards and the dialogs', async () => {
    const selectors = await builtSelectors();
    const wanted = [
      '.quota-card',
      '.quota-audit',
      '.quota-dialog',
      '.quota-payment',
      '.quota-badge',
      '.robot-card',
      '.robot-badge',
      ...AUDIT_TONES.map((tone) => `.quota-badge--${tone}`),
      ...ROBOT_STATES.map((state) => `.robot-badge--${state}`),
    ];
    expect(AUDIT_TONES).toHaveLength(5);
    expect(wanted.filter((selector) => !selectors.has(selector))).toEqual([]);
  });
});
