// Runs the page's work off the main thread, so that the page stays
// responsive and can show progress: the six-way report, and saving a file
// compressed or decompressed.  Files are read here piece by piece.
import { load, QuillpackError } from './quillpack.mjs';

const ready = load();

// Progress messages at most every 50 ms.
function progress() {
  let last = 0;
  return (done, total) => {
    const now = performance.now();
    if (now - last < 50 && done < total) return;
    last = now;
    postMessage({ type: 'progress', done, total });
  };
}

// What went wrong, in words for the page.
function describe(error, job) {
  const size = job.file.size.toLocaleString('en');
  if (error instanceof QuillpackError && /Out of memory$/.test(error.message) || error instanceof RangeError ||
      error instanceof WebAssembly.RuntimeError) {
    return `"${job.file.name}" (${size} bytes) is too large for the memory this browser gives the page.`;
  }
  if (error instanceof QuillpackError) {
    return job.type === 'decompress'
      ? `"${job.file.name}" is not a complete Quillpack file, or it is damaged: ${error.message}.`
      : `${error.message}.`;
  }
  if (error instanceof DOMException && error.name === 'NotReadableError') {
    return `"${job.file.name}" could not be read: it may have been changed or removed since it was chosen.`;
  }
  return `Something went wrong: ${error.message ?? error}.`;
}

async function save(qp, job) {
  const coder = job.type === 'compress' ? new qp.CompressionStream(job.options) : new qp.DecompressionStream();
  const report = progress();
  let read = 0;
  const counted = new TransformStream({
    transform(chunk, controller) {
      read += chunk.length;
      report(read, job.file.size);
      controller.enqueue(chunk);
    },
  });
  const parts = [];
  const reader = job.file.stream().pipeThrough(counted).pipeThrough(coder).getReader();
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    parts.push(value);
  }
  return new Blob(parts, { type: 'application/octet-stream' });
}

onmessage = async ({ data: job }) => {
  try {
    const qp = await ready;
    if (job.type === 'report') {
      const report = qp.sixWay(job.file, { name: job.file.name, onProgress: progress() });
      postMessage({ type: 'report', report });
    } else {
      postMessage({ type: 'saved', blob: await save(qp, job), name: job.name });
    }
  } catch (error) {
    postMessage({ type: 'error', message: describe(error, job) });
  }
};
