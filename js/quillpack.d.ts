// Types of the quillpack package (quillpack.mjs).

/** A refused setting or damaged input, with the library's message. */
export class QuillpackError extends Error {
  name: 'QuillpackError';
}

export type Dictionary = 1024 | 2048 | 4096;

/** Input bytes: a Uint8Array, any other typed array or DataView, or an ArrayBuffer. */
export type Bytes = ArrayBufferView | ArrayBuffer;

export interface CompressOptions {
  /** How literals are coded: plain bytes (the default) or the text code. */
  mode?: 'binary' | 'ascii';
  /** How far back a match may reach; 4096 by default. */
  dictionary?: Dictionary;
  /** A checked container (the default) or the bare stream. */
  format?: 'container' | 'raw';
  /** The container's chunk size: a power of two from 65536 to 67108864; 1 MiB by default. */
  chunkSize?: number;
  /** The fast level: a greedy parse, about 2.8 times as fast and about 6% larger; false by default. */
  fast?: boolean;
}

export interface SixWayReport {
  /** The input's size in bytes. */
  originalSize: number | null;
  /** Its CRC-32 (show it as uppercase hexadecimal, as the tool does). */
  crc32: number;
  /** The compressed size of each setting (null for a setting that failed). */
  sizes: {
    ascii: Record<Dictionary, number | null>;
    binary: Record<Dictionary, number | null>;
  };
  /** One line per setting, in the run's order, such as
   * "Using 2048 dictionary, Binary compression.  File Compressed 57%." */
  messages: string[];
}

export interface SixWayOptions {
  /** The name failures' messages give the input; "input" by default. */
  name?: string;
  /** Called as the input is read: bytes done of the six readings' total. */
  onProgress?: (done: number, total: number) => void;
}

export interface Quillpack {
  compress(data: Bytes, options?: CompressOptions): Uint8Array;
  /** Every frame and stream, one after another; zero bytes after the last are padding. */
  decompress(data: Bytes): Uint8Array;
  /** zlib's crc32: the CRC-32 of data, continuing crc (0 by default). */
  crc32(data: Bytes, crc?: number): number;
  /** The tool's six-way report; a Blob (a File) is accepted in a worker. */
  sixWay(data: Bytes | Blob, options?: SixWayOptions): SixWayReport;
  CompressionStream: {
    new (options?: CompressOptions): { readonly readable: ReadableStream<Uint8Array>; readonly writable: WritableStream<Bytes> };
  };
  DecompressionStream: {
    new (): { readonly readable: ReadableStream<Uint8Array>; readonly writable: WritableStream<Bytes> };
  };
}

export interface LoadOptions {
  /** Where the module is (by default quillpack.wasm beside quillpack.mjs), or its bytes. */
  wasm?: string | URL | Uint8Array | ArrayBuffer | WebAssembly.Module;
}

export function load(options?: LoadOptions): Promise<Quillpack>;
