// Compiled by types.test.mjs with the strictest settings: the declarations
// describe the package as the README uses it.
import { load, QuillpackError, type Quillpack, type SixWayReport } from 'quillpack';

const qp: Quillpack = await load();
const bytes = new TextEncoder().encode('some text');
const packed: Uint8Array = qp.compress(bytes, { mode: 'ascii', dictionary: 2048, format: 'container', chunkSize: 65536 });
const raw: Uint8Array = qp.compress(bytes.buffer, { format: 'raw', fast: true });
const back: Uint8Array = qp.decompress(packed);
const crc: number = qp.crc32(back, qp.crc32(raw));
const report: SixWayReport = qp.sixWay(bytes, { name: 'some.txt', onProgress: (done, total) => done / total });
const size: number | null = report.sizes.binary[4096];
const lines: string[] = report.messages;
const stream: ReadableStream<Uint8Array> = new Blob([bytes]).stream().pipeThrough(new qp.CompressionStream({ mode: 'binary' }))
  .pipeThrough(new qp.DecompressionStream());
try {
  qp.decompress(new Uint8Array(3));
} catch (error) {
  if (error instanceof QuillpackError) console.log(error.message, crc, size, lines, stream);
}
// @ts-expect-error: not a dictionary size
qp.compress(bytes, { dictionary: 8192 });
// @ts-expect-error: not a mode
qp.compress(bytes, { mode: 'text' });
