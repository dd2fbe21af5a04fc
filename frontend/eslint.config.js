import js from '@eslint/js';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';
import tseslint from 'typescript-eslint';

const pageApiImport = {
  selector: "ImportExpression[source.value='@lumo/page-api']",
  message: 'Reach the shell through @/shell.',
};

// Words written straight into a component (a text node, or a label the user reads or hears).
const literalTexts = [
  {
    selector: 'JSXText[value=/[A-Za-z\\u3400-\\u9fff]/]',
    message: 'User-facing texts go through i18n (t()).',
  },
  {
    selector:
      'JSXAttribute[name.name=/^(aria-label|title|placeholder|alt)$/] > Literal[value=/[A-Za-z\\u3400-\\u9fff]/]',
    message: 'User-facing texts go through i18n (t()).',
  },
];

export default tseslint.config(
  { ignores: ['dist', 'node_modules', 'coverage', 'src/generated'] },
  {
    extends: [js.configs.recommended, ...tseslint.configs.recommended],
    files: ['**/*.{ts,tsx}'],
    languageOptions: {
      ecmaVersion: 2022,
      globals: { ...globals.browser, ...globals.node },
    },
    plugins: { 'react-hooks': reactHooks },
    rules: {
      'react-hooks/rules-of-hooks': 'error',
      'react-hooks/exhaustive-deps': 'warn',
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_' }],
    },
  },
  {
    // The framework's page interface is reached only through the shell wrappers (src/shell/index.ts);
    // the test double of the shell stands in for the framework itself.
    files: ['**/*.{ts,tsx}'],
    ignores: ['src/shell/**', 'src/test/**'],
    rules: {
      'no-restricted-imports': [
        'error',
        {
          paths: [{ name: '@lumo/page-api', message: 'Reach the shell through @/shell.' }],
          patterns: [{ group: ['@/shell/*'], message: 'Import the shell wrappers from @/shell.' }],
        },
      ],
      'no-restricted-syntax': ['error', pageApiImport],
    },
  },
  {
    files: ['src/**/*.tsx'],
    ignores: ['src/shell/**', 'src/test/**', '**/*.test.tsx'],
    rules: { 'no-restricted-syntax': ['error', pageApiImport, ...literalTexts] },
  },
);
