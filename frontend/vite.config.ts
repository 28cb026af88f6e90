import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join, relative, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { defineConfig, type Plugin } from 'vite';

const root = fileURLToPath(new URL('.', import.meta.url));
const outDir = fileURLToPath(new URL('../build/web', import.meta.url));
const iconSource = fileURLToPath(new URL('../icons/glyptane.svg', import.meta.url));
const serviceWorkerSource = fileURLToPath(new URL('./offline/sw.js', import.meta.url));
const headersSource = fileURLToPath(new URL('./offline/_headers', import.meta.url));
const packageVersion = (JSON.parse(readFileSync(new URL('../package.json', import.meta.url), 'utf8')) as { version: string }).version;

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

// The offline cache of the web edition. After the build is written, the service worker is generated with
// the list of every file of the build and a version made from their contents, so a new build gets a new
// cache and the old one is dropped on activation. The hosting headers file is written beside it.
function offlineFiles(): Plugin {
  return {
    name: 'glyptane-offline-files',
    apply: 'build',
    closeBundle() {
      const files: string[] = [];
      const walk = (dir: string) => {
        for (const entry of readdirSync(dir, { withFileTypes: true })) {
          const path = join(dir, entry.name);
          if (entry.isDirectory()) walk(path);
          else files.push(relative(outDir, path).split(sep).join('/'));
        }
      };
      walk(outDir);
      const cached = files.filter((file) => file !== 'sw.js' && file !== '_headers').sort();
      const hash = createHash('sha256');
      for (const file of cached) hash.update(file).update('\0').update(readFileSync(join(outDir, file)));
      const version = `${packageVersion}-${hash.digest('hex').slice(0, 12)}`;
      const urls = ['./', ...cached.map((file) => `./${file}`)];
      const worker = readFileSync(serviceWorkerSource, 'utf8')
        .replace('__GLYPTANE_VERSION__', version)
        .replace('__GLYPTANE_FILES__', JSON.stringify(urls));
      writeFileSync(join(outDir, 'sw.js'), worker);
      writeFileSync(join(outDir, '_headers'), readFileSync(headersSource, 'utf8'));
    },
  };
}

export default defineConfig({
  root,
  base: './',
  publicDir: false,
  plugins: [pageFiles(), offlineFiles()],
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
