import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { defineConfig, type Plugin } from 'vite';

const root = fileURLToPath(new URL('.', import.meta.url));
const outDir = fileURLToPath(new URL('../build/web', import.meta.url));
const iconSource = fileURLToPath(new URL('../icons/glyptane.svg', import.meta.url));

// the wasm modules keep their names at the top of build/web; everything else is content-hashed in assets/
const assetFileNames = (asset: { names: string[] }) =>
  asset.names.some((name) => name.endsWith('.wasm')) ? '[name][extname]' : 'assets/[name]-[hash][extname]';

const manifest = {
  name: 'Glyptane',
  short_name: 'Glyptane',
  description: 'Friendly 3D modelling: real millimetres, undo everywhere, export for 3D printing.',
  id: './',
  start_url: './',
  scope: './',
  display: 'standalone',
  display_override: ['window-controls-overlay', 'standalone'],
  categories: ['graphics', 'design', 'productivity'],
  background_color: '#F4F1EC',
  theme_color: '#FF6B60',
  icons: [
    { src: './icon-192.png', sizes: '192x192', type: 'image/png' },
    { src: './icon-512.png', sizes: '512x512', type: 'image/png', purpose: 'any maskable' },
  ],
  file_handlers: [
    {
      action: './',
      accept: {
        'application/x-glyptane-project': ['.glypt'],
        'model/stl': ['.stl'],
        'model/obj': ['.obj'],
      },
    },
  ],
};

// The page's icons, drawn from the one icon drawing at build time, and the web manifest.
function pageFiles(): Plugin {
  return {
    name: 'glyptane-page-files',
    apply: 'build',
    generateBundle() {
      for (const size of [64, 192, 512]) {
        const png = execFileSync('rsvg-convert', ['-w', String(size), '-h', String(size), iconSource]);
        this.emitFile({ type: 'asset', fileName: `icon-${size}.png`, source: png });
      }
      this.emitFile({ type: 'asset', fileName: 'manifest.webmanifest', source: `${JSON.stringify(manifest, null, 2)}\n` });
    },
  };
}

export default defineConfig({
  root,
  base: './',
  publicDir: false,
  plugins: [pageFiles()],
  build: {
    outDir,
    emptyOutDir: true,
    target: 'es2022',
    assetsInlineLimit: 0,
    // three.js alone is about 550 kB; the page ships as one module on purpose (it runs offline)
    chunkSizeWarningLimit: 1500,
    rollupOptions: { output: { assetFileNames } },
  },
  worker: {
    format: 'es',
    rollupOptions: { output: { assetFileNames } },
  },
  server: { fs: { allow: [fileURLToPath(new URL('..', import.meta.url))] } },
});
