import { defineConfig } from 'vitest/config';
import preact from '@preact/preset-vite';

// The page runs inside Qt WebEngine 6.4 (Chromium 102): keep the output at that level.
export default defineConfig({
  plugins: [preact()],
  build: {
    target: 'chrome102',
    cssTarget: 'chrome102',
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
  },
  test: {
    environment: 'node',
    include: ['src/**/*.test.{ts,tsx}'],
  },
});
