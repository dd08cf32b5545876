#!/usr/bin/env node
// Serves web/ (after scripts/build-js.sh) for a browser on this machine:
//   node scripts/serve-web.mjs [PORT]
// Only GET and HEAD of the folder's own files, with the types the page
// needs (application/wasm for the module, a JavaScript type for .mjs).
import { createReadStream } from 'node:fs';
import { stat } from 'node:fs/promises';
import { createServer } from 'node:http';
import { extname, join, normalize, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
};

export const webRoot = fileURLToPath(new URL('../web/', import.meta.url));

// Starts the server on 127.0.0.1; resolves to it once it listens.
export function serve(port = 0, root = webRoot) {
  const server = createServer(async (request, response) => {
    let path;
    try {
      path = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    } catch {
      // A malformed escape: answered, so that one request cannot end the server.
      response.writeHead(400, { 'Content-Type': 'text/plain' });
      response.end('Bad request\n');
      return;
    }
    const file = normalize(join(root, path.endsWith('/') ? `${path}index.html` : path));
    const type = TYPES[extname(file)];
    let info = null;
    if ((request.method === 'GET' || request.method === 'HEAD') && file.startsWith(root.endsWith(sep) ? root : root + sep) && type) {
      info = await stat(file).catch(() => null);
    }
    if (info == null || !info.isFile()) {
      response.writeHead(request.method === 'GET' || request.method === 'HEAD' ? 404 : 405, { 'Content-Type': 'text/plain' });
      response.end('Not found\n');
      return;
    }
    response.writeHead(200, { 'Content-Type': type, 'Content-Length': info.size, 'Cache-Control': 'no-cache' });
    if (request.method === 'HEAD') response.end();
    else createReadStream(file).on('error', () => response.destroy()).pipe(response);
  });
  return new Promise((resolve) => server.listen(port, '127.0.0.1', () => resolve(server)));
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const server = await serve(Number(process.argv[2] ?? 8080));
  console.log(`Serving ${webRoot} at http://127.0.0.1:${server.address().port}/`);
}
