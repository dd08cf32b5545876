// What comes at a boundary between members: another member, the end of
// the input (perhaps after zero padding), or bytes that damage it.
#include "container.h"

namespace {

bool accepts(const QuillpackMembers *m, uint32_t kind) {
    return (kind == QUILLPACK_FORMAT_CONTAINER && (m->formats & QUILLPACK_MEMBERS_CONTAINER)) ||
           (kind == QUILLPACK_FORMAT_BARE && (m->formats & QUILLPACK_MEMBERS_BARE));
}

// The input's first bytes are no member that m accepts.
uint32_t unrecognized(const QuillpackMembers *m) {
    return m->formats == QUILLPACK_MEMBERS_CONTAINER ? QUILLPACK_NOT_A_CONTAINER
                                                     : QUILLPACK_BAD_HEADER;
}

// Could src begin a member that m accepts, given more bytes?
bool may_begin(const QuillpackMembers *m, const unsigned char *src, size_t src_size) {
    if (src_size == 0) return true;
    const bool bare_start = src[0] == MODE_BINARY || src[0] == MODE_ASCII;
    return bare_start ? (m->formats & QUILLPACK_MEMBERS_BARE) != 0
                      : (m->formats & QUILLPACK_MEMBERS_CONTAINER) != 0;
}

}  // namespace

extern "C" void quillpack_members_begin(QuillpackMembers *m, uint32_t formats) {
    *m = QuillpackMembers{};
    m->formats = formats & QUILLPACK_MEMBERS_ANY;
}

extern "C" uint32_t quillpack_members_next(QuillpackMembers *m, const unsigned char *src,
                                           size_t src_size, int input_ended, uint32_t *format,
                                           size_t *skip) {
    *format = QUILLPACK_FORMAT_UNKNOWN;
    *skip = 0;
    if (!m->padding) {
        const uint32_t kind = quillpack_identify(src, src_size);
        if (accepts(m, kind)) {
            ++m->count;
            *format = kind;
            return QUILLPACK_OK;
        }
        const bool undecided = kind == QUILLPACK_FORMAT_NEED_MORE && may_begin(m, src, src_size);
        if (undecided && !input_ended) return QUILLPACK_NEED_INPUT;
        if (m->count == 0) return undecided ? QUILLPACK_TRUNCATED : unrecognized(m);
        // After a member: padding is zero bytes up to the end, nothing else.
        if (src_size == 0 || src[0] == 0) {
            m->padding = 1;
        } else {
            return undecided ? QUILLPACK_TRUNCATED : QUILLPACK_TRAILING_GARBAGE;
        }
    }
    while (*skip < src_size && src[*skip] == 0) ++*skip;
    if (*skip < src_size) return QUILLPACK_TRAILING_GARBAGE;
    if (!input_ended) return QUILLPACK_NEED_INPUT;
    *format = QUILLPACK_FORMAT_END;
    return QUILLPACK_OK;
}
