import type { Config } from 'tailwindcss';

export default {
  content: ['./index.html', './src/**/*.{ts,tsx}'],
  theme: {
    extend: {
      colors: {
        brand: '#009fe8',
      },
    },
  },
  plugins: [],
} satisfies Config;
