// The ring as a real audio engine renders it: the tone module runs in headless Chromium against
// an OfflineAudioContext, and the rendered samples are measured — each tone at its frequency
// (±2 %) where it is scheduled, silence between the tones.
import { createRequire } from 'node:module';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import ts from 'typescript';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { RING_TONES } from './callTones';

const require = createRequire(path.join(process.cwd(), 'package.json'));
const { chromium } = require('playwright-core') as typeof import('playwright-core');

let browser: import('playwright-core').Browser;
let moduleText: string;

beforeAll(async () => {
  // the module has no imports: compiled alone, its exports become one page global
  const source = readFileSync(path.join(process.cwd(), 'src/calls/toast/callTones.ts'), 'utf8');
  const compiled = ts.transpileModule(source, {
    compilerOptions: { module: ts.ModuleKind.CommonJS, target: ts.ScriptTarget.ES2020 },
  }).outputText;
  moduleText = `(() => { const exports = {}; ${compiled}; window.callTonesModule = exports; })();`;
  browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--autoplay-policy=no-user-gesture-required',
    ],
  });
}, 30000);

afterAll(async () => {
  await browser?.close();
});

interface Measured {
  tones: { frequency: number; rms: number }[];
  gaps: number[];
}

describe('the ring in a real audio engine', () => {
  it('renders six tones at their frequencies with silence between them', async () => {
    const page = await browser.newPage();
    await page.addScriptTag({ content: moduleText });
    const measured = await page.evaluate(
      async (tones): Promise<Measured> => {
        type Module = {
          createCallTones(factory: () => BaseAudioContext): { startRing(): void; stopRing(): void };
        };
        const module = (window as unknown as { callTonesModule: Module }).callTonesModule;
        const rate = 48000;
        const context = new OfflineAudioContext(1, Math.ceil(rate * 1.2), rate);
        const ring = module.createCallTones(() => context);
        ring.startRing();
        const samples = (await context.startRendering()).getChannelData(0);
        ring.stopRing();
        const slice = (from: number, to: number) =>
          samples.subarray(Math.round(from * rate), Math.round(to * rate));
        const rms = (part: Float32Array) =>
          Math.sqrt(part.reduce((sum, x) => sum + x * x, 0) / part.length);
        const frequency = (part: Float32Array, seconds: number) => {
          let crossings = 0;
          for (let i = 1; i < part.length; i += 1)
            if (part[i - 1]! < 0 !== part[i]! < 0) crossings += 1;
          return crossings / 2 / seconds;
        };
        const measuredTones = tones.map(([, offset, duration]) => {
          const from = offset + 0.005;
          const to = offset + duration * 0.6;
          const part = slice(from, to);
          return { frequency: frequency(part, to - from), rms: rms(part) };
        });
        const gaps = tones.slice(1).map(([, offset], index) => {
          const [, previousOffset, previousDuration] = tones[index]!;
          return rms(slice(previousOffset + previousDuration + 0.021, offset - 0.001));
        });
        return { tones: measuredTones, gaps };
      },
      RING_TONES.map((tone) => [...tone]),
    );
    await page.close();

    measured.tones.forEach((tone, index) => {
      const expected = RING_TONES[index]![0];
      expect(Math.abs(tone.frequency - expected) / expected).toBeLessThan(0.02);
      expect(tone.rms).toBeGreaterThan(0.003);
    });
    for (const gap of measured.gaps) expect(gap).toBeLessThan(1e-4);
  }, 30000);
});
