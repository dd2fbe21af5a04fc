import type { Config } from 'tailwindcss';
import defaultTheme from 'tailwindcss/defaultTheme';

// The sans-serif stack names the CJK face that the pages' Chinese texts fall back to (the pages
// are lang="zh-TW"), right after the generic families: the engine finds their glyphs in the
// stack itself instead of asking the system's font configuration for a fallback. The same face
// is drawn either way; where it is missing the stack goes on as before.
const [generic, system, sans, ...emoji] = defaultTheme.fontFamily.sans;

export default {
  content: ['./index.html', './src/**/*.{ts,tsx}'],
  theme: {
    extend: {
      fontFamily: {
        sans: [generic!, system!, sans!, '"Noto Sans CJK TC"', ...emoji],
      },
      colors: {
        brand: '#009fe8',
      },
    },
  },
  plugins: [],
} satisfies Config;
