// Quillpack in JavaScript: the library compiled to WebAssembly, with the
// same bytes as the native tool, in node and in the browser alike.
//
//   import { load } from 'quillpack';
//   const qp = await load();
//   const packed = qp.compress(bytes, { mode: 'ascii' });
//
// Everything runs in the module's own memory; input and output cross it in
// pieces of PIECE bytes, so streams of any size use bounded memory.

const PIECE = 1 << 20;
const DEFAULT_CHUNK = 1 << 20;

// Status of the module's incremental calls (quillpack_wasm.cpp).
const DONE = 0;
const NEED_INPUT = 1;
const OUTPUT_FULL = 2;
const ERROR = 3;

const MODES = { binary: 0, ascii: 1 };
const FAST = 0x100; // QUILLPACK_FAST, ORed into the mode
const SETTINGS = [
  ['ascii', 1024], ['ascii', 2048], ['ascii', 4096],
  ['binary', 1024], ['binary', 2048], ['binary', 4096],
];

/** A refused setting or damaged input, with the library's message. */
export class QuillpackError extends Error {
  constructor(message) {
    super(message);
    this.name = 'QuillpackError';
  }
}

const isNode = typeof process !== 'undefined' && process.versions != null && process.versions.node != null;

async function moduleBytes(source) {
  const url = source ?? new URL('./quillpack.wasm', import.meta.url);
  if (isNode && (typeof url === 'string' || url instanceof URL) && String(url).startsWith('file:')) {
    const { readFile } = await import('node:fs/promises');
    return readFile(url);
  }
  const response = await fetch(url);
  if (!response.ok) throw new QuillpackError(`cannot load ${url}: ${response.status} ${response.statusText}`);
  return response.arrayBuffer();
}

function asBytes(data, what) {
  if (data instanceof Uint8Array) return data;
  if (data instanceof ArrayBuffer) return new Uint8Array(data);
  if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
  throw new TypeError(`${what} must be a Uint8Array, an ArrayBuffer or an ArrayBufferView`);
}

function concat(pieces) {
  if (pieces.length === 1) return pieces[0];
  let size = 0;
  for (const piece of pieces) size += piece.length;
  const all = new Uint8Array(size);
  let at = 0;
  for (const piece of pieces) {
    all.set(piece, at);
    at += piece.length;
  }
  return all;
}

/**
 * Loads the module.  `options.wasm` may name it (a URL or a path URL) or
 * give it (bytes or a WebAssembly.Module); by default it is the
 * quillpack.wasm beside this file.
 */
export async function load(options = {}) {
  // What qp_input_size and qp_input_read read during a six-way run.
  let input = null;
  // Only the C library's abort paths reach these, and they trap right after.
  const unused = () => 52; // ENOSYS
  const imports = {
    env: {
      qp_input_size: () => input.size,
      qp_input_read: (pointer, size, offset, setting) => input.read(pointer, size, offset, setting),
    },
    wasi_snapshot_preview1: { fd_write: unused, fd_seek: unused, fd_close: unused },
  };
  let instance;
  if (options.wasm instanceof WebAssembly.Module) {
    instance = await WebAssembly.instantiate(options.wasm, imports);
  } else {
    const bytes = options.wasm instanceof Uint8Array || options.wasm instanceof ArrayBuffer
      ? options.wasm : await moduleBytes(options.wasm);
    ({ instance } = await WebAssembly.instantiate(bytes, imports));
  }
  const qp = instance.exports;
  qp._initialize();
  const memory = qp.memory;

  const heap = () => new Uint8Array(memory.buffer);
  const text = (pointer, size) => {
    const bytes = heap();
    let end = pointer;
    if (size === undefined) while (bytes[end] !== 0) end += 1;
    else end = pointer + size;
    return new TextDecoder().decode(bytes.subarray(pointer, end));
  };
  const alloc = (size) => {
    const pointer = qp.qp_alloc(size);
    if (pointer === 0) throw new QuillpackError('Out of memory');
    return pointer;
  };
  const fail = () => new QuillpackError(text(qp.qp_error_text()));

  // Frees what a stream abandoned before its end still holds.
  const abandoned = new FinalizationRegistry((free) => free());

  // One stream through qp_encode or qp_decode, fed in pieces; `emit` gets
  // each piece of output.
  class Coder {
    constructor(handle, step, release) {
      this.handle = handle;
      this.step = step;
      const buffers = qp.qp_alloc(2 * PIECE + 16);
      if (buffers === 0) {
        release(handle);
        throw new QuillpackError('Out of memory');
      }
      this.buffers = buffers;
      this.release = () => {
        release(handle);
        qp.qp_free(buffers);
      };
      abandoned.register(this, this.release, this);
      this.done = false;
    }

    // Takes bytes; with finish, they are the last.  Throws QuillpackError.
    push(bytes, finish, emit) {
      if (this.done) {
        if (bytes.length > 0) throw new QuillpackError('input after the end of the stream');
        return;
      }
      const inPointer = this.buffers;
      const outPointer = this.buffers + PIECE;
      const io = this.buffers + 2 * PIECE; // the module's Pieces: in, in_left, out, out_left
      try {
        let position = 0;
        for (;;) {
          const size = Math.min(PIECE, bytes.length - position);
          if (size > 0) heap().set(bytes.subarray(position, position + size), inPointer);
          const last = finish && position + size === bytes.length;
          let taken = 0;
          for (;;) {
            new Uint32Array(memory.buffer, io, 4).set([inPointer + taken, size - taken, outPointer, PIECE]);
            const status = this.step(this.handle, io, last ? 1 : 0);
            const [, inLeft, , outLeft] = new Uint32Array(memory.buffer, io, 4);
            const used = size - taken - inLeft;
            const written = PIECE - outLeft;
            taken += used;
            if (written > 0) emit(heap().slice(outPointer, outPointer + written));
            if (status === ERROR) throw fail();
            if (status === DONE) {
              this.finish();
              return;
            }
            if (status === NEED_INPUT && taken === size) {
              if (!last) break;
              // A finished stream always ends; never loop on one that says it wants more.
              if (used === 0 && written === 0) throw new QuillpackError('The stream did not end at the end of the input');
            }
          }
          position += size;
          if (position === bytes.length) return;
        }
      } catch (error) {
        this.finish();
        throw error;
      }
    }

    finish() {
      if (this.done) return;
      this.done = true;
      abandoned.unregister(this);
      this.release();
    }
  }

  const ENCODER_OPTIONS = ['mode', 'dictionary', 'format', 'chunkSize', 'fast'];

  function encoder(options = {}) {
    // A misspelt option would silently give other bytes than asked for.
    const unknown = Object.keys(options).filter((key) => !ENCODER_OPTIONS.includes(key));
    if (unknown.length > 0) throw new QuillpackError(`unknown option "${unknown[0]}": the options are ${ENCODER_OPTIONS.join(', ')}`);
    const { mode = 'binary', dictionary = 4096, format = 'container', chunkSize, fast } = options;
    if (format !== 'container' && format !== 'raw') throw new QuillpackError(`unknown format "${format}": use "container" or "raw"`);
    if (format === 'raw' && chunkSize !== undefined) throw new QuillpackError('chunkSize cannot be used with the raw format (a bare stream has no chunks)');
    // Unknown values go to the library as values it refuses, so that the
    // message is its own.
    if (fast !== undefined && typeof fast !== 'boolean') throw new TypeError('fast must be true or false');
    const modeValue = Object.hasOwn(MODES, mode) ? MODES[mode] | (fast ? FAST : 0) : 0xFFFFFFFF;
    const dictValue = Number.isInteger(dictionary) && dictionary > 0 && dictionary < 2 ** 32 ? dictionary : 0;
    const chunk = chunkSize ?? DEFAULT_CHUNK;
    const chunkValue = Number.isInteger(chunk) && chunk > 0 && chunk < 2 ** 32 ? chunk : 0;
    const handle = qp.qp_encoder_new(modeValue, dictValue, format === 'container' ? 1 : 0, chunkValue);
    if (handle === 0) throw fail();
    return new Coder(handle, qp.qp_encode, qp.qp_encoder_free);
  }

  function decoder() {
    const handle = qp.qp_decoder_new();
    if (handle === 0) throw new QuillpackError('Out of memory');
    return new Coder(handle, qp.qp_decode, qp.qp_decoder_free);
  }

  function oneShot(coder, data) {
    const pieces = [];
    coder.push(data, true, (piece) => pieces.push(piece));
    return pieces.length === 0 ? new Uint8Array(0) : concat(pieces);
  }

  // A TransformStream of Uint8Array through a coder made at the start.
  function transform(make, owner) {
    let coder = null;
    const stream = new TransformStream({
      start() {
        coder = make();
      },
      transform(chunk, controller) {
        coder.push(asBytes(chunk, 'a chunk'), false, (piece) => controller.enqueue(piece));
      },
      flush(controller) {
        coder.push(new Uint8Array(0), true, (piece) => controller.enqueue(piece));
      },
    });
    owner.readable = stream.readable;
    owner.writable = stream.writable;
  }

  // The six-way run over `source`: { size, read(pointer, size, offset, setting) }.
  function runSixWay(source, name) {
    const nameBytes = new TextEncoder().encode(`${name}\0`);
    const namePointer = alloc(nameBytes.length);
    heap().set(nameBytes, namePointer);
    input = source;
    let report;
    try {
      report = qp.qp_six_way(namePointer);
    } finally {
      input = null;
      qp.qp_free(namePointer);
    }
    const numbers = new Float64Array(memory.buffer, report, 7);
    const [crc, messagesSize, messagesPointer] = new Uint32Array(memory.buffer, report + 56, 3);
    const sizes = { ascii: {}, binary: {} };
    SETTINGS.forEach(([mode, dictionary], i) => {
      sizes[mode][dictionary] = numbers[1 + i] < 0 ? null : numbers[1 + i];
    });
    const messages = text(messagesPointer, messagesSize).split('\n');
    messages.pop();
    return { originalSize: numbers[0] < 0 ? null : numbers[0], crc32: crc, sizes, messages };
  }

  return {
    /** Compresses bytes into a container (default) or a bare stream. */
    compress(data, options) {
      return oneShot(encoder(options), asBytes(data, 'the data'));
    },

    /** Decompresses every frame and stream of bytes, one after another. */
    decompress(data) {
      return oneShot(decoder(), asBytes(data, 'the data'));
    },

    /** zlib's crc32: the CRC-32 of bytes, continuing crc. */
    crc32(data, crc = 0) {
      const bytes = asBytes(data, 'the data');
      const pointer = alloc(Math.min(PIECE, bytes.length));
      try {
        for (let at = 0; at < bytes.length; at += PIECE) {
          const piece = bytes.subarray(at, at + PIECE);
          heap().set(piece, pointer);
          crc = qp.qp_crc32(crc >>> 0, pointer, piece.length);
        }
      } finally {
        qp.qp_free(pointer);
      }
      return crc >>> 0;
    },

    /**
     * The six-way report of the tool's -b: bytes compressed in each of the
     * six settings on one work area, in the report's order.  In a worker,
     * data may be a Blob (a File), read piece by piece; onProgress(done,
     * total) then follows the bytes read over the six settings.
     */
    sixWay(data, { name = 'input', onProgress } = {}) {
      if (typeof Blob !== 'undefined' && data instanceof Blob) {
        if (typeof FileReaderSync === 'undefined') throw new TypeError('a Blob can be read only in a worker');
        // The run asks for 4 KiB at a time; the file is read a piece ahead.
        const reader = new FileReaderSync();
        let cache = new Uint8Array(0);
        let cacheStart = 0;
        return runSixWay({
          size: data.size,
          read(pointer, size, offset, setting) {
            if (offset < cacheStart || offset + size > cacheStart + cache.length) {
              try {
                cache = new Uint8Array(reader.readAsArrayBuffer(data.slice(offset, offset + PIECE)));
              } catch {
                return -1;
              }
              cacheStart = offset;
            }
            const piece = cache.subarray(offset - cacheStart, offset - cacheStart + size);
            heap().set(piece, pointer);
            onProgress?.(setting * data.size + offset + piece.length, 6 * data.size);
            return piece.length;
          },
        }, name);
      }
      const bytes = asBytes(data, 'the data');
      return runSixWay({
        size: bytes.length,
        read(pointer, size, offset, setting) {
          const piece = bytes.subarray(offset, offset + size);
          heap().set(piece, pointer);
          onProgress?.(setting * bytes.length + offset + piece.length, 6 * bytes.length);
          return piece.length;
        },
      }, name);
    },

    /** A TransformStream of Uint8Array that compresses, as compress does. */
    CompressionStream: class CompressionStream {
      constructor(options) {
        encoder(options).finish(); // refuses bad options here, not at the first chunk
        transform(() => encoder(options), this);
      }
    },

    /** A TransformStream of Uint8Array that decompresses, as decompress does. */
    DecompressionStream: class DecompressionStream {
      constructor() {
        transform(decoder, this);
      }
    },
  };
}
