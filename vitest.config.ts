import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    include: ['frontend/**/*.test.ts', 'engine/**/*.test.ts', 'tools/**/*.test.ts', 'shell/**/*.test.ts',
      'core/**/tests/*.test.ts'],
    testTimeout: 60000,
    hookTimeout: 60000,
    pool: 'forks',
  },
});
