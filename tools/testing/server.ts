// A local HTTP server over the repository for browser tests. Files are served as they are, except that
// TypeScript is turned into JavaScript on the way (type information dropped, nothing bundled) and an
// import without an extension finds its .ts (or .js) file, so a test page can load the sources directly.
// A folder's address serves its index.html. Only files inside the root are served; it listens on 127.0.0.1 on a free port.
import { createServer, type Server } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { extname, join, normalize, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import ts from 'typescript';

export const repositoryRoot = fileURLToPath(new URL('../..', import.meta.url));

const types: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.ts': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
};

export interface RepositoryServer {
  /** The address of the root, without a trailing slash ("http://127.0.0.1:PORT"). */
  url: string;
  close(): Promise<void>;
}

async function isFile(path: string): Promise<boolean> {
  try {
    return (await stat(path)).isFile();
  } catch {
    return false;
  }
}

/** Finds the file a request names: as given, or with .ts or .js added for extensionless module imports. */
async function resolve(root: string, pathname: string): Promise<string | null> {
  const file = normalize(join(root, decodeURIComponent(pathname)));
  const inside = root.endsWith(sep) ? root : root + sep;
  if (!file.startsWith(inside)) return null;
  if (await isFile(file)) return file;
  // a folder is served by its index page, as static hosts do ("/" is the page)
  if (pathname.endsWith('/') && (await isFile(join(file, 'index.html')))) return join(file, 'index.html');
  if (!extname(file)) {
    for (const extension of ['.ts', '.js']) if (await isFile(file + extension)) return file + extension;
  }
  return null;
}

export async function serveRepository(root: string = repositoryRoot): Promise<RepositoryServer> {
  const server: Server = createServer(async (request, response) => {
    try {
      const { pathname } = new URL(request.url ?? '/', 'http://localhost');
      const file = await resolve(root, pathname);
      if (!file) {
        response.writeHead(404, { 'content-type': 'text/plain' });
        response.end('not found');
        return;
      }
      let body: Buffer | string = await readFile(file);
      if (file.endsWith('.ts')) {
        body = ts.transpileModule(body.toString('utf8'), {
          compilerOptions: { module: ts.ModuleKind.ESNext, target: ts.ScriptTarget.ES2022, sourceMap: false },
          fileName: file,
        }).outputText;
      }
      response.writeHead(200, { 'content-type': types[extname(file)] ?? 'application/octet-stream', 'cache-control': 'no-store' });
      response.end(body);
    } catch (error) {
      response.writeHead(500, { 'content-type': 'text/plain' });
      response.end(String(error));
    }
  });
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  const address = server.address();
  const port = typeof address === 'object' && address ? address.port : 0;
  return {
    url: `http://127.0.0.1:${port}`,
    close: () => new Promise<void>((done) => server.close(() => done())),
  };
}
