// Reading what a compressed input holds: checked containers ("frames") and
// bare streams, told apart by their first bytes, any number of them one
// after another.
#ifndef QUILLPACK_CLI_FRAMES_H
#define QUILLPACK_CLI_FRAMES_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "file_io.h"
#include "quillpack/compress.h"
#include "quillpack/parallel.h"

namespace quillpack::cli {

// The work areas and buffers of the process.  The container's area is made
// when first needed, as large as the chunk size asks, and kept for later
// files; the others do not depend on the input.
struct Work {
    CompressWork compress;
    QuillpackDecodeWork decode;
    Stream stream;
    unsigned char decoded[QUILLPACK_DECODE_OUT_SIZE];

    // A container work area of at least `size` bytes, or null when that
    // much memory cannot be had.
    void *ContainerArea(size_t size);
    size_t container_size() const { return container_size_; }

private:
    std::unique_ptr<uint64_t[]> container_;  // 8-byte aligned, as the library asks
    size_t container_size_ = 0;
};

Work &TheWork();

// How reading an input's frames and streams ended.
struct MembersOutcome {
    enum Kind {
        Complete,  // whole frames and streams up to the end of the input,
                   // perhaps followed by zero padding
        Fault,     // a damaged or cut one, or other bytes after the last;
                   // `fault` says what and where, unless the reader or
                   // writer failed (see their errors)
    } kind = Complete;
    std::string fault;
    int frames = 0;   // containers read completely
    int streams = 0;  // bare streams read completely
    // Where a frame's chunks were too large for the threads asked to fit
    // the memory limit: the fewer threads used, and for which chunk size.
    uint32_t capped_threads = 0;
    uint32_t capped_chunk_size = 0;
};

// The number of threads a -T value stands for (0: one per core).
uint32_t ThreadCount(uint32_t requested);

// A call of the parallel library on `stream`: its progress goes to the
// console the reader reports to, counted in input order from the bytes
// taken before the call, instead of the reader's own count (which runs
// ahead of the work done), on one thread the reader's own count.  The
// reader's progress is restored at the end.
class ParallelCall {
public:
    ParallelCall(Stream &stream, uint32_t threads);
    ~ParallelCall();
    ParallelCall(const ParallelCall &) = delete;
    ParallelCall &operator=(const ParallelCall &) = delete;
    const QuillpackParallelOptions *options() const { return &options_; }
    // Reports `done` bytes of the call's input.
    void Progress(uint64_t done) const;

private:
    static void OnProgress(uint64_t done, void *param);
    Stream &stream_;
    Console *console_;
    uint64_t base_;
    QuillpackParallelOptions options_{};
};

// Decodes every frame and stream of work.stream.in to work.stream.out,
// checking every check of each frame.  A frame's data reach the writer
// only chunk by chunk once each chunk's checks passed; a bare stream's as
// they are decoded.  Frames are checked and decoded on `threads` threads
// (a ThreadCount), bare streams on this one.
MembersOutcome DecodeMembers(Work &work, uint32_t threads);

// What a listing shows of one input.
struct Listing {
    uint64_t compressed = 0;
    uint64_t original = 0;
    uint32_t crc = 0;  // CRC-32 of the data, with `want_crc` only
    // The settings, when every frame and stream that has one agrees; 0
    // when none has it, UINT32_MAX when they differ.
    uint32_t mode = 0;  // MODE_ASCII + 1 or MODE_BINARY + 1
    uint32_t dict_size = 0;
    uint32_t chunk_size = 0;
};

// Walks every frame and stream of work.stream.in for a listing: a frame's
// headers, chunk headers and trailer only, passing over the chunks' data
// (by seeking on a regular file), a bare stream decoded to a counter (it
// holds no sizes).  The data's CRC-32 comes from the frames' trailers and,
// with `want_crc`, from decoding the bare streams.
MembersOutcome ListMembers(Work &work, bool want_crc, Listing *listing);

}  // namespace quillpack::cli

#endif
