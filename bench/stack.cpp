#include "stack.h"

#include <pthread.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "quillpack/compress.h"
#include "quillpack/internal.h"

namespace qbench {
namespace {

constexpr size_t STACK_SIZE = 1u << 20;
constexpr uint8_t PAINT = 0xA7;

struct Job {
    void (*fn)(void *);
    void *arg;
};

void *trampoline(void *p) {
    auto *job = static_cast<Job *>(p);
    job->fn(job->arg);
    return nullptr;
}

// Bytes of the painted stack that a thread running fn(arg) touched, or 0
// when no thread could be started.  Stacks grow down: the untouched bytes
// are the lowest ones.
size_t painted(void (*fn)(void *), void *arg) {
    auto stack = std::make_unique<uint8_t[]>(STACK_SIZE + 4096);
    uint8_t *base = reinterpret_cast<uint8_t *>((reinterpret_cast<uintptr_t>(stack.get()) + 4095) & ~uintptr_t{4095});
    std::memset(base, PAINT, STACK_SIZE);
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return 0;
    Job job{fn, arg};
    pthread_t thread;
    const bool started = pthread_attr_setstack(&attr, base, STACK_SIZE) == 0 &&
                         pthread_create(&thread, &attr, trampoline, &job) == 0;
    pthread_attr_destroy(&attr);
    if (!started) return 0;
    pthread_join(thread, nullptr);
    size_t untouched = 0;
    while (untouched < STACK_SIZE && base[untouched] == PAINT) ++untouched;
    return STACK_SIZE - untouched;
}

struct Buffer {
    const std::vector<uint8_t> *in;
    size_t pos = 0;
    std::vector<uint8_t> out;
};

uint32_t read_fn(unsigned char *buffer, uint32_t *size, void *param) {
    auto *b = static_cast<Buffer *>(param);
    const size_t n = std::min<size_t>(*size, b->in->size() - b->pos);
    std::memcpy(buffer, b->in->data() + b->pos, n);
    b->pos += n;
    return static_cast<uint32_t>(n);
}

uint32_t write_fn(unsigned char *buffer, uint32_t *size, void *param) {
    auto *b = static_cast<Buffer *>(param);
    b->out.insert(b->out.end(), buffer, buffer + *size);
    return *size;
}

struct CompressCall {
    const std::vector<uint8_t> *input;
    uint32_t mode, dict;
};

void run_compress(void *p) {
    auto *c = static_cast<CompressCall *>(p);
    auto work = std::make_unique<CompressWork>();
    std::memset(work.get(), 0, sizeof *work);
    Buffer b{c->input, 0, {}};
    // compress_stream keeps its two modes; the fast level has the internal entry.
    const auto entry = c->mode & QUILLPACK_FAST ? quillpack_internal_compress_stream : compress_stream;
    entry(read_fn, write_fn, work.get(), &b, &c->mode, &c->dict);
}

void nothing(void *) {}

}  // namespace

StackUse measure_stack(const std::vector<const std::vector<uint8_t> *> &inputs) {
    StackUse use;
    use.thread_bytes = painted(nothing, nullptr);
    if (use.thread_bytes == 0) return use;
    // Each input whole and cut to end in a block of 4095 bytes, which takes
    // the deepest path (the last block's copy of the pair index's first
    // slots, with the 4096 dictionary).
    std::vector<std::vector<uint8_t>> cut;
    for (const auto *input : inputs)
        if (input->size() > 4095) cut.emplace_back(input->begin(), input->end() - (input->size() % 4096 + 1) % 4096);
    std::vector<const std::vector<uint8_t> *> all = inputs;
    for (const auto &c : cut) all.push_back(&c);
    for (const auto *input : all) {
        for (uint32_t mode : {MODE_BINARY, MODE_ASCII, MODE_BINARY | QUILLPACK_FAST, MODE_ASCII | QUILLPACK_FAST}) {
            for (uint32_t dict : {1024u, 2048u, 4096u}) {
                CompressCall c{input, mode, dict};
                use.compress_bytes = std::max(use.compress_bytes, painted(run_compress, &c));
            }
        }
    }
    use.ok = true;
    return use;
}

}  // namespace qbench
