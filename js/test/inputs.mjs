// The inputs the package's tests and its benchmark share, written to files
// for the native tool, and the tool itself.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

export const tool = process.env.QUILLPACK_TOOL ??
  fileURLToPath(new URL('../../build/cli/quillpack', import.meta.url));

// xorshift32, so that every run sees the same bytes.
function* xorshift(seed) {
  let x = seed >>> 0;
  for (;;) {
    x ^= x << 13; x >>>= 0;
    x ^= x >>> 17;
    x ^= x << 5; x >>>= 0;
    yield x;
  }
}

function bytesOf(length, next) {
  const bytes = new Uint8Array(length);
  for (let i = 0; i < length; i += 1) bytes[i] = next(i);
  return bytes;
}

export function random(length, seed = 7) {
  const g = xorshift(seed);
  return bytesOf(length, () => g.next().value & 0xFF);
}

// The six-way tests' letters: a fresh work area per setting gives other sizes.
export function letters(length, seed, alphabet) {
  const g = xorshift(seed);
  return bytesOf(length, () => 97 + (g.next().value % alphabet));
}

export function text(length) {
  const words = ['the', 'quick', 'brown', 'fox', 'jumps', 'over', 'a', 'lazy', 'dog', 'and', 'then',
    'compression', 'of', 'English', 'text,', 'with', 'some', 'punctuation.', 'Again', 'we', 'go\n'];
  const g = xorshift(3);
  let s = '';
  while (s.length < length) s += `${words[g.next().value % words.length]} `;
  return new TextEncoder().encode(s.slice(0, length));
}

export function runs(length) {
  const g = xorshift(5);
  let value = 0;
  let left = 0;
  return bytesOf(length, () => {
    if (left === 0) {
      value = g.next().value & 0xFF;
      left = 1 + (g.next().value % 300);
    }
    left -= 1;
    return value;
  });
}

export const cases = [
  ['empty', new Uint8Array(0)],
  ['1 byte', new Uint8Array([0x41])],
  ['4095 bytes', text(4095)],
  ['4096 bytes', text(4096)],
  ['4097 bytes', text(4097)],
  ['runs', runs(200_000)],
  ['random', random(100_000)],
  ['text', text(300_000)],
  ['3000 letters', letters(3000, 1, 4)],
];

export const settings = [];
for (const mode of ['ascii', 'binary']) for (const dictionary of [1024, 2048, 4096]) settings.push({ mode, dictionary });

const directory = mkdtempSync(join(tmpdir(), 'quillpack-js-'));

export function file(name, bytes) {
  const path = join(directory, name.replace(/[^\w. -]/g, '_'));
  writeFileSync(path, bytes);
  return path;
}

// The native tool's output for args on path.
export function native(args, path) {
  return new Uint8Array(execFileSync(tool, [...args, path], { maxBuffer: 1 << 30 }));
}

export function toolArgs({ mode, dictionary, format = 'container', fast = false }) {
  return ['-c', '-T1', `--${mode}`, `--dict=${dictionary}`, ...(format === 'raw' ? ['--raw'] : []),
    ...(fast ? ['--fast'] : [])];
}
