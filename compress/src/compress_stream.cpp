// compress_stream: argument checks and the per-call code tables
// (prepare_compress), then the encoding loop.
#include <cstring>

#include "codes.h"
#include "fast_parse.h"
#include "internal.h"
#include "quillpack/internal.h"

using namespace quillpack;

#if UINTPTR_MAX == 0xFFFFFFFFu
// Checks the caller's settings, fills the work area with the callbacks, the dictionary parameters
// and the code tables, and then runs the encoding loop over it. prepare_compress does everything
// before the loop, so the push interface can call it and drive the blocks itself. The symbol table
// puts literals and match lengths in one index range, each code with its flag bit lowest.
static_assert(sizeof(CompressWork) == 36312, "work area layout with 32-bit pointers");
#endif
static_assert(offsetof(CompressWork, pair_index) ==
                  offsetof(CompressWork, window) + WINDOW_SIZE,
              "the match search relies on pair_index following the window");

namespace {

// Literals 0..255: a 0 flag bit, then the byte (binary) or its text code.
void build_literal_codes(CompressWork *work) {
    for (uint32_t b = 0; b < 256; ++b) {
        if (work->mode == MODE_BINARY) {
            work->sym_bits[b] = 9;
            // The flag is bit 0 and the byte sits above it, so byte 65 becomes 130 in 9 bits.
            work->sym_codes[b] = static_cast<uint16_t>(2 * b);
        } else {
            work->sym_bits[b] = static_cast<uint8_t>(ASCII_CODE_BITS[b] + 1);
            work->sym_codes[b] = static_cast<uint16_t>(2 * ASCII_CODES[b]);
        }
    }
}

// Lengths 2..519, symbols 256..773: a 1 flag bit, the group code, then the
// extra value k.
void build_length_codes(CompressWork *work) {
    // s runs on across the groups, so a length's symbol is the length plus 254: length 2 is symbol
    // 256 and length 519 is symbol 773.
    uint32_t s = 256;
    for (uint32_t g = 0; g < 16; ++g) {
        for (uint32_t k = 0; k < (1u << LENGTH_EXTRA_BITS[g]); ++k, ++s) {
            work->sym_bits[s] =
                static_cast<uint8_t>(1 + LENGTH_CODE_BITS[g] + LENGTH_EXTRA_BITS[g]);
            // From the lowest bit up: the flag, the group code, then k, shifted past both.
            work->sym_codes[s] = static_cast<uint16_t>(
                1 + 2 * LENGTH_CODES[g] + (k << (1 + LENGTH_CODE_BITS[g])));
        }
    }
}

}  // namespace

namespace quillpack {

void build_code_tables(CompressWork *work) {
    build_literal_codes(work);
    build_length_codes(work);
    std::memcpy(work->dist_codes, DISTANCE_CODES.data(), sizeof work->dist_codes);
    std::memcpy(work->dist_bits, DISTANCE_CODE_BITS.data(), sizeof work->dist_bits);
}

uint32_t prepare_compress(ReadFn read_fn, WriteFn write_fn, CompressWork *work, void *param,
                          const uint32_t *mode, const uint32_t *dict_size, Levels levels) {
    work->read_fn = read_fn;
    work->write_fn = write_fn;
    work->dict_size = *dict_size;
    work->mode = *mode;
    work->param = param;
    work->dict_bits = 4;
    work->dict_mask = 0x0F;

    switch (*dict_size) {
    case 1024: break;
    case 2048: work->dict_bits = 5; work->dict_mask = 0x1F; break;
    case 4096: work->dict_bits = 6; work->dict_mask = 0x3F; break;
    default: return COMPRESS_BAD_DICT_SIZE;
    }
    const uint32_t coding = levels == LEVEL_FAST_ALLOWED ? *mode & ~QUILLPACK_FAST : *mode;
    if (coding != MODE_BINARY && coding != MODE_ASCII) return COMPRESS_BAD_MODE;
    work->mode = coding;  // the stream's mode byte

    build_code_tables(work);
    return COMPRESS_OK;
}

}  // namespace quillpack

// The loop for a mode that may carry QUILLPACK_FAST: the buffer, push,
// container and parallel calls reach the fast level through here, while
// compress_stream keeps exactly its two modes.
extern "C" uint32_t quillpack_internal_compress_stream(ReadFn read_fn, WriteFn write_fn,
                                                       CompressWork *work, void *param,
                                                       const uint32_t *mode,
                                                       const uint32_t *dict_size) {
    const uint32_t result =
        prepare_compress(read_fn, write_fn, work, param, mode, dict_size, LEVEL_FAST_ALLOWED);
    if (result != COMPRESS_OK) return result;
    // Each loop keeps its own index on the stack, in a frame of its own.
    if (*mode & QUILLPACK_FAST)
        fast_input(work);
    else
        encode_input(work);
    return COMPRESS_OK;
}

extern "C" uint32_t compress_stream(ReadFn read_fn, WriteFn write_fn, CompressWork *work,
                                    void *param, const uint32_t *mode,
                                    const uint32_t *dict_size) {
    // The fast level is not a mode of this entry: with the flag the mode is
    // refused, after the dictionary size, as any other bad mode.
    const uint32_t result =
        prepare_compress(read_fn, write_fn, work, param, mode, dict_size, LEVEL_EXACT_ONLY);
    if (result != COMPRESS_OK) return result;
    encode_input(work);
    return COMPRESS_OK;
}
