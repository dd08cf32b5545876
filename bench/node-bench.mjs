#!/usr/bin/env node
// The WebAssembly build in node beside the native library, on the
// benchmark's corpus, in one run: for each file and setting, the native
// figures of quillpack_bench (in-memory compression and decoding of the
// bare stream) and the package's compress and decompress of the same bare
// stream, each the best of several rounds of at least 0.1 s.
//
//   node bench/node-bench.mjs [--bench PATH] [--size BYTES] [--file NAME]...
//
// Needs scripts/build-js.sh and the CMake build (build/ by default).
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { load } from '../js/quillpack.mjs';

const build = fileURLToPath(new URL('../build/', import.meta.url));
const options = { bench: join(build, 'bench/quillpack_bench'), size: '3M', files: [] };
for (let i = 2; i < process.argv.length; i += 1) {
  const name = process.argv[i].replace(/^--/, '');
  if (!['bench', 'size', 'file'].includes(name) || i + 1 >= process.argv.length) {
    console.error(`usage: node bench/node-bench.mjs [--bench PATH] [--size BYTES] [--file NAME]...`);
    process.exit(2);
  }
  if (name === 'file') options.files.push(process.argv[++i]);
  else options[name] = process.argv[++i];
}

const ROUNDS = 3;
const MIN_SECONDS = 0.1;

// Megabytes (10^6 bytes) per second of `run` over `bytes` input bytes.
function speed(bytes, run) {
  let best = 0;
  for (let round = 0; round < ROUNDS; round += 1) {
    let count = 0;
    const start = process.hrtime.bigint();
    let seconds = 0;
    do {
      run();
      count += 1;
      seconds = Number(process.hrtime.bigint() - start) / 1e9;
    } while (seconds < MIN_SECONDS);
    best = Math.max(best, (bytes * count) / seconds / 1e6);
  }
  return best;
}

// The native figures: quillpack_bench's table `title` (a row per codec,
// a column per file) as figures[file]["bin 4K"].
function nativeTable(report, title) {
  const lines = report.split('\n');
  const at = lines.indexOf(`### ${title}`);
  if (at < 0) throw new Error(`quillpack_bench printed no table "${title}"`);
  const cells = (line) => line.split('|').slice(1, -1).map((cell) => cell.trim());
  const files = cells(lines[at + 2]).slice(1);
  const figures = {};
  for (let i = at + 4; lines[i]?.startsWith('|'); i += 1) {
    const [codec, ...values] = cells(lines[i]);
    files.forEach((file, k) => {
      figures[file] ??= {};
      figures[file][codec.replace(/^quillpack /, '')] = Number(values[k]);
    });
  }
  return figures;
}

const geomean = (values) => Math.exp(values.reduce((sum, v) => sum + Math.log(v), 0) / values.length);

const qp = await load();
const corpus = mkdtempSync(join(tmpdir(), 'quillpack-node-bench-'));
try {
  const sizes = ['--size', options.size, '--worst-size', options.size];
  const files = options.files.flatMap((name) => ['--file', name]);
  execFileSync(options.bench, [...sizes, '--dump', corpus]);
  const report = execFileSync(options.bench, [...sizes, ...files, '--codec', 'quillpack'], { encoding: 'utf8' });
  const nativeCompress = nativeTable(report, 'Compression speed, MB/s');
  const nativeDecompress = nativeTable(report, 'Decompression speed, MB/s');
  const names = readdirSync(corpus).filter((name) => nativeCompress[name] !== undefined);
  console.log(`## WebAssembly in node ${process.version} beside the native library\n`);
  console.log('MB/s (10^6 bytes of input per second); bare stream, one thread.\n');
  console.log('| File | Setting | Compress native | Compress node | Ratio | Decompress native | Decompress node | Ratio |');
  console.log('|---|---|---:|---:|---:|---:|---:|---:|');
  // The worst cases are built to stress the compressor; they are summed up apart.
  const ratios = {};
  for (const files of ['ordinary', 'worst cases']) for (const level of ['', ', fast level']) ratios[files + level] = { compress: [], decompress: [] };
  for (const name of names) {
    const path = join(corpus, name);
    const data = new Uint8Array(readFileSync(path));
    for (const fast of [false, true]) for (const [modeName, mode] of [['ASCII', 'ascii'], ['Binary', 'binary']]) for (const dictionary of [1024, 2048, 4096]) {
      const codec = `${fast ? 'fast ' : ''}${mode === 'ascii' ? 'ascii' : 'bin'} ${dictionary / 1024}K`;
      const setting = { mode, dictionary, format: 'raw', fast };
      const packed = qp.compress(data, setting);
      const compress = speed(data.length, () => qp.compress(data, setting));
      const decompress = speed(data.length, () => qp.decompress(packed));
      const c = compress / nativeCompress[name][codec];
      const d = decompress / nativeDecompress[name][codec];
      const group = ratios[`${name.startsWith('worst-') ? 'worst cases' : 'ordinary'}${fast ? ', fast level' : ''}`];
      group.compress.push(c);
      group.decompress.push(d);
      console.log(`| ${name} | ${modeName} ${dictionary / 1024}K${fast ? ' fast' : ''} | ${nativeCompress[name][codec]} | ${compress.toFixed(1)} | ` +
        `${c.toFixed(2)}x | ${nativeDecompress[name][codec]} | ${decompress.toFixed(1)} | ${d.toFixed(2)}x |`);
    }
  }
  console.log('\n| Files | Compression node / native | Decompression node / native |\n|---|---:|---:|');
  for (const [label, group] of Object.entries(ratios)) {
    if (group.compress.length === 0) continue;
    const range = (values) => `${geomean(values).toFixed(2)}x (${Math.min(...values).toFixed(2)}x to ${Math.max(...values).toFixed(2)}x)`;
    console.log(`| ${label} | ${range(group.compress)} | ${range(group.decompress)} |`);
  }
  console.log('\nGeometric means, with the lowest and highest setting; goals 0.6x for compression, 0.7x for decompression.');
} finally {
  rmSync(corpus, { recursive: true, force: true });
}
