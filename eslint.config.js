import tseslint from 'typescript-eslint';

export default tseslint.config(
  { ignores: ['build/**', 'node_modules/**', '**/*.d.ts'] },
  ...tseslint.configs.recommended,
  {
    files: ['**/*.ts'],
    rules: {
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_' }],
    },
  },
  {
    // the engine and the shared web modules stand on their own: the front end uses them, never the reverse
    files: ['engine/web/**/*.ts', 'web/**/*.js', 'web/**/*.ts'],
    rules: {
      'no-restricted-imports': ['error', { patterns: [{ regex: '(^|/)frontend/', message: 'engine/web and web/ do not import the front end' }] }],
    },
  },
  {
    files: ['web/**/*.js', 'web/**/*.ts'],
    rules: {
      'no-restricted-imports': ['error', { patterns: [{ regex: '(^|/)(frontend|engine)/', message: 'web/ modules import nothing of the front end or the engine' }] }],
    },
  },
  {
    files: ['**/*.js', '**/*.mjs'],
    languageOptions: { globals: { console: 'readonly', process: 'readonly', Buffer: 'readonly', TextEncoder: 'readonly',
      TextDecoder: 'readonly', WebAssembly: 'readonly', performance: 'readonly', crypto: 'readonly', URL: 'readonly' } },
  },
);
