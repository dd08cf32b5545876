// The container's handles over caller memory: the init calls that accept
// an area, and the counts every handle keeps at its front.
#include "container.h"

using namespace quillpack::container;

namespace {

// The state of a reader or a writer: the counters, then the phase, which
// IDLE_PHASE leaves for the first begin.
struct Front {
    Common c;
    uint32_t phase;
};
static_assert(sizeof(Front) <= STATE_ROOM);

void *set_up(void *area, size_t area_size, size_t least, uint32_t tag) {
    if (reinterpret_cast<uintptr_t>(area) % QUILLPACK_WORK_ALIGN != 0 || area_size < least)
        return nullptr;
    std::memset(area, 0, STATE_ROOM);
    Front *f = static_cast<Front *>(area);
    f->c.tag = tag;
    f->c.work_size = area_size;
    f->phase = IDLE_PHASE;
    return area;
}

QuillpackContainerCounts counts(const void *handle) {
    const Common &c = *static_cast<const Common *>(handle);
    return {c.in_used, c.out_total, c.chunk_number};
}

}  // namespace

extern "C" QuillpackContainerWriter *quillpack_container_writer_init(void *area, size_t area_size) {
    return static_cast<QuillpackContainerWriter *>(set_up(
        area, area_size, QUILLPACK_CONTAINER_WRITER_SIZE(QUILLPACK_CONTAINER_CHUNK_MIN), WRITER_TAG));
}

extern "C" QuillpackContainerReader *quillpack_container_reader_init(void *area, size_t area_size) {
    return static_cast<QuillpackContainerReader *>(set_up(
        area, area_size, QUILLPACK_CONTAINER_READER_SIZE(QUILLPACK_CONTAINER_CHUNK_MIN), READER_TAG));
}

extern "C" QuillpackContainerCounts quillpack_container_writer_counts(const QuillpackContainerWriter *w) {
    return counts(w);
}
extern "C" QuillpackContainerCounts quillpack_container_reader_counts(const QuillpackContainerReader *r) {
    return counts(r);
}
