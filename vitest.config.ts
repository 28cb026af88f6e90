import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    include: ['frontend/**/*.test.ts', 'engine/**/*.test.ts', 'tools/**/*.test.ts', 'shell/**/*.test.ts',
      'core/**/tests/*.test.ts'],
    testTimeout: 60000,
    hookTimeout: 60000,
    // a page on the software rasteriser can take seconds to redraw after a change on a busy machine
    expect: { poll: { timeout: 30000 } },
    pool: 'forks',
  },
});
