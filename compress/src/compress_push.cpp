// Push-style compressor: the caller hands in input and takes output in
// pieces of any size.  The encoding loop is driven one input block at a
// time; the caller's bytes go straight into the window, and each block's
// output is gathered in a staging buffer that the caller drains.
#include <cstring>
#include <new>

#include "fast_parse.h"
#include "internal.h"

namespace quillpack {
namespace {

constexpr uint32_t PUSH_MAGIC = 0x48535051;  // set by begin once the settings are accepted

// Output of one step: a step is one encode_block, or the last encode_block
// and encode_finish together.  The bits it adds are at most 14 per input
// byte coded (the longest literal; no match costs more per byte) for at
// most IN_BLOCK_SIZE - 1 + MAX_MATCH_LEN bytes, plus the end code, plus
// fewer than OUT_BLOCK_SIZE * 8 bits already waiting in out_buf; all of it
// may reach the staging buffer before the caller takes any.
constexpr uint32_t MAX_STEP_BITS =
    OUT_BLOCK_SIZE * 8 - 1 + 14 * (IN_BLOCK_SIZE + MAX_MATCH_LEN) + 16;
constexpr uint32_t STAGING_SIZE = 5 * OUT_BLOCK_SIZE;
static_assert((MAX_STEP_BITS + 7) / 8 <= STAGING_SIZE, "a step's output fits the staging buffer");

struct PushState {
    CompressWork work;    // the compressor's work area, as compress_stream uses it
    union {
        EncodeState encoder;  // the encoding loop between blocks
        FastState fast_state;  // or the fast parse's
    };
    uint32_t fast;        // QUILLPACK_FAST was given
    uint32_t magic;
    uint32_t ending;      // quillpack_compress_end has been called
    uint32_t closed;      // the last block is coded
    uint32_t block_fill;  // bytes of the current block in the window
    uint32_t staged;      // bytes in staging
    uint32_t staged_pos;  // bytes of them already handed out
    uint64_t in_total;
    uint64_t out_total;
    uint8_t staging[STAGING_SIZE];
};

static_assert(sizeof(PushState) <= QUILLPACK_COMPRESS_PUSH_SIZE, "state fits the work area");
static_assert(alignof(PushState) <= QUILLPACK_WORK_ALIGN, "state fits the work area's alignment");
static_assert(sizeof(QuillpackCompressPush) == QUILLPACK_COMPRESS_PUSH_SIZE, "fixed work area size");

PushState *push_state(QuillpackCompressPush *push) {
    return std::launder(reinterpret_cast<PushState *>(push));
}
const PushState *push_state(const QuillpackCompressPush *push) {
    return std::launder(reinterpret_cast<const PushState *>(push));
}

// The encoding loop's write function: full blocks and the final rest go to
// staging, which the step bound above keeps large enough.
uint32_t stage_output(unsigned char *buffer, uint32_t *size, void *param) {
    auto *s = static_cast<PushState *>(param);
    std::memcpy(s->staging + s->staged, buffer, *size);
    s->staged += *size;
    return *size;
}

// Tells whether the state is one that begin set up.
bool started(const PushState *s) { return s->magic == PUSH_MAGIC; }

}  // namespace
}  // namespace quillpack

using namespace quillpack;

extern "C" uint32_t quillpack_compress_begin(QuillpackCompressPush *push, uint32_t mode,
                                             uint32_t dict_size) {
    PushState *const s = push_state(push);
    // Zero-filled, so that the stream is the one compress_stream gives on a
    // fresh work area (the match search may look at window bytes past the
    // input).
    std::memset(static_cast<void *>(s), 0, sizeof *s);
    const uint32_t result = prepare_compress(nullptr, stage_output, &s->work, s, &mode, &dict_size, LEVEL_FAST_ALLOWED);
    if (result != COMPRESS_OK) return result;  // magic stays 0: not started
    s->fast = (mode & QUILLPACK_FAST) != 0;
    if (s->fast)
        fast_begin(&s->work, &s->fast_state);
    else
        encode_begin(&s->work, &s->encoder);
    s->magic = PUSH_MAGIC;
    return COMPRESS_OK;
}

namespace {

void code_block(PushState *s, uint32_t block_fill, bool input_ended) {
    if (s->fast)
        fast_block(&s->work, &s->fast_state, block_fill, input_ended);
    else
        encode_block(&s->work, &s->encoder, block_fill, input_ended);
}

// One call of push or end: hands out what is staged, takes input and codes
// it a block at a time while the staging buffer is empty, and after the end
// codes the last block and the end code.
uint32_t run(PushState *s, const unsigned char **in, size_t *in_left, unsigned char **out,
             size_t *out_left) {
    uint8_t *const block = encode_block_input(&s->work);
    for (;;) {
        const uint32_t waiting = s->staged - s->staged_pos;
        const uint32_t n = static_cast<uint32_t>(*out_left < waiting ? *out_left : waiting);
        if (n != 0) {
            std::memcpy(*out, s->staging + s->staged_pos, n);
            *out += n;
            *out_left -= n;
            s->staged_pos += n;
            s->out_total += n;
        }
        if (s->staged_pos != s->staged) return QUILLPACK_OUTPUT_FULL;
        s->staged = s->staged_pos = 0;
        if (s->closed) return COMPRESS_OK;
        if (s->block_fill == IN_BLOCK_SIZE) {
            // A full block is never the last: the input may end right after
            // it, and then an empty last block follows, as in compress_stream.
            code_block(s, IN_BLOCK_SIZE, false);
            s->block_fill = 0;
            continue;
        }
        if (*in_left != 0) {
            const uint32_t space = IN_BLOCK_SIZE - s->block_fill;
            const uint32_t m = static_cast<uint32_t>(*in_left < space ? *in_left : space);
            std::memcpy(block + s->block_fill, *in, m);
            s->block_fill += m;
            *in += m;
            *in_left -= m;
            s->in_total += m;
            continue;
        }
        if (!s->ending) return QUILLPACK_NEED_INPUT;
        code_block(s, s->block_fill, true);
        finish_output(&s->work);
        s->block_fill = 0;
        s->closed = 1;
    }
}

}  // namespace

extern "C" uint32_t quillpack_compress_push(QuillpackCompressPush *push, const unsigned char **in,
                                            size_t *in_left, unsigned char **out, size_t *out_left) {
    PushState *const s = push_state(push);
    if (!started(s)) return QUILLPACK_BAD_STATE;
    if (s->ending && *in_left != 0) return QUILLPACK_INPUT_AFTER_END;
    return run(s, in, in_left, out, out_left);
}

extern "C" uint32_t quillpack_compress_end(QuillpackCompressPush *push, unsigned char **out,
                                           size_t *out_left) {
    PushState *const s = push_state(push);
    if (!started(s)) return QUILLPACK_BAD_STATE;
    s->ending = 1;
    const unsigned char *no_input = nullptr;
    size_t none = 0;
    return run(s, &no_input, &none, out, out_left);
}

extern "C" uint64_t quillpack_compress_in_total(const QuillpackCompressPush *push) {
    const PushState *const s = push_state(push);
    return started(s) ? s->in_total : 0;
}

extern "C" uint64_t quillpack_compress_out_total(const QuillpackCompressPush *push) {
    const PushState *const s = push_state(push);
    return started(s) ? s->out_total : 0;
}
