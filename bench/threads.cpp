// Thread scaling: the parallel bare stream and containers for 1, 2, 4, 8
// and all cores, beside zstd -1 with the same worker counts, on one large
// mixed file (the benchmark's corpus repeated), and on zeros.  Every
// output is checked: the bare streams must equal the one-thread stream,
// the containers must round-trip.
//
//   quillpack_bench_threads [--size BYTES] [--runs N]
//       default 64 MiB (use --size 1G for the 1 GB figure), best of 1 run
//   quillpack_bench_threads --pipe compress|decompress|bare THREADS
//       a container (or a bare stream) from standard input to standard
//       output, through the streaming forms (for bench/memory.sh)
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "corpus.h"
#include "quillpack/parallel.h"

#ifdef QBENCH_HAVE_ZSTD
#include <zstd.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

// Passes on whatever one read delivers, even fewer bytes than asked for, and returns 0 at the end
// of input.
uint32_t fd_read(unsigned char *buf, uint32_t *size, void *) {
    for (;;) {
        const ssize_t n = read(0, buf, *size);
        if (n >= 0) return static_cast<uint32_t>(n);
        // A signal can interrupt the read before a byte has moved. Returning 0 then would look
        // like the end of input and cut the stream short, so the read is tried again.
        if (errno != EINTR) return 0;
    }
}
uint32_t fd_write(unsigned char *buf, uint32_t *size, void *) {
    size_t done = 0;
    // A pipe may take only part of the buffer, so the loop goes on from where the last write
    // stopped: if 4096 of 65536 bytes went out, the next write starts at buf + 4096.
    while (done < *size) {
        const ssize_t n = write(1, buf + done, *size - done);
        if (n <= 0) return static_cast<uint32_t>(done);
        done += static_cast<size_t>(n);
    }
    return *size;
}

// Returns the process's exit status. Messages go to standard error because standard output carries
// the data itself.
int pipe_mode(const std::string &what, uint32_t threads) {
    QuillpackParallelOptions o{};
    o.threads = threads;
    if (what == "bare") {
        auto work = std::make_unique<CompressWork>();
        // A bare stream's bytes depend on what the work area holds, so it starts from zeros. The
        // container calls below take no work area.
        std::memset(work.get(), 0, sizeof *work);
        const uint32_t r = quillpack_parallel_compress_read(fd_read, fd_write, nullptr, work.get(),
                                                            MODE_BINARY, 4096, &o, nullptr);
        if (r != COMPRESS_OK) {
            std::fprintf(stderr, "quillpack_bench_threads: %s\n", quillpack_result_text(r));
            return 1;
        }
        return 0;
    }
    const uint32_t r =
        what == "compress"
            ? quillpack_parallel_container_compress(fd_read, fd_write, nullptr, MODE_BINARY, 4096,
                                                    QUILLPACK_CONTAINER_CHUNK_DEFAULT, &o, nullptr)
            : quillpack_parallel_container_decompress(fd_read, fd_write, nullptr, &o, nullptr);
    if (r != QUILLPACK_OK) {
        std::fprintf(stderr, "quillpack_bench_threads: %s\n", quillpack_result_text(r));
        return 1;
    }
    return 0;
}

// The library calls back through a plain function pointer, so write is static and gets its object
// through p. It only appends: a caller that repeats a run must clear out first.
struct Collect {
    Bytes out;
    static uint32_t write(unsigned char *buf, uint32_t *size, void *p) {
        auto *c = static_cast<Collect *>(p);
        c->out.insert(c->out.end(), buf, buf + *size);
        return *size;
    }
};

// Takes the fastest run, since other activity on the machine only adds time. All that f does is
// timed, including its resets, and runs must be at least 1 or the starting value comes back.
template <class F>
double best_seconds(int runs, F &&f) {
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = Clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    return best;
}

// MB here is 10^6 bytes, unlike the MiB in the heading: 64 MiB in 0.5 s gives 134.2.
double mbps(size_t n, double s) { return n / s / 1e6; }

}  // namespace

int main(int argc, char **argv) {
    size_t size = 64u << 20;
    int runs = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes over at once, so options before it have no effect.
        if (a == "--pipe" && i + 2 < argc) return pipe_mode(argv[i + 1], std::stoul(argv[i + 2]));
        if (a == "--size" && i + 1 < argc) {
            std::string v = argv[++i];
            size_t mult = 1;
            // The suffixes are binary multiples: 64M becomes 64 * 1048576 = 67108864 bytes.
            if (!v.empty() && (v.back() == 'G' || v.back() == 'M' || v.back() == 'K')) {
                mult = v.back() == 'G' ? 1u << 30 : v.back() == 'M' ? 1u << 20 : 1u << 10;
                v.pop_back();
            }
            size = std::stoull(v) * mult;
        } else if (a == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::stoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: quillpack_bench_threads [--size BYTES[K|M|G]] [--runs N]\n"
                                 "       quillpack_bench_threads --pipe compress|decompress|bare THREADS\n");
            return 2;
        }
    }

    // The corpus's ordinary files, one after another, repeated to the size.
    Bytes mixed;
    {
        // The inner scope frees the unit before anything is timed.
        Bytes unit;
        for (const auto &f : qbench::build_corpus({1u << 20, 1u << 20}))
            if (!f.worst_case) unit.insert(unit.end(), f.data.begin(), f.data.end());
        mixed.reserve(size);
        // The last copy is cut to fit: a 3 MB unit fills 8 MB as 3 + 3 + 2.
        while (mixed.size() < size)
            mixed.insert(mixed.end(), unit.begin(),
                         unit.begin() + std::min(unit.size(), size - mixed.size()));
    }
    // The rate for zeros is computed from this smaller size, so it compares directly with the
    // others.
    const Bytes zeros(size / 4, 0);
    const uint32_t cores = quillpack_parallel_threads(0);
    // 1 must stay first: its pass supplies the reference stream and the base times that later rows
    // are measured against.
    std::vector<uint32_t> counts{1, 2, 4, 8};
    if (cores != 8 && cores > 1) counts.push_back(cores);

    std::printf("Thread scaling on %zu MiB of mixed data (the corpus repeated), %u cores, best of %d\n\n",
                size >> 20, cores, runs);
    std::printf("| Threads | Bare stream MB/s | x | Container compress MB/s | x | Container "
                "decompress MB/s | x | zstd -1 MB/s | x | Bare on zeros MB/s |\n"
                "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    auto work = std::make_unique<CompressWork>();
    Bytes reference;
    double bare1 = 0, cc1 = 0, cd1 = 0, z1 = 0;
    int status = 0;
    for (uint32_t t : counts) {
        QuillpackParallelOptions o{};
        o.threads = t;
        Collect bare;
        const double tb = best_seconds(runs, [&] {
            // Both resets belong to each run: without them a second run would append to the first
            // one's output and start from a used work area.
            bare.out.clear();
            std::memset(work.get(), 0, sizeof *work);
            quillpack_parallel_compress_stream(Collect::write, &bare, mixed.data(), mixed.size(),
                                               work.get(), MODE_BINARY, 4096, &o, nullptr);
        });
        if (t == 1) reference = bare.out;
        else if (bare.out != reference) {
            std::fprintf(stderr, "bare stream with %u threads differs from one thread's\n", t);
            status = 1;
        }
        // Sized for the largest possible result; frame_size then receives the real length, which
        // is all that decompression is given.
        Bytes frame(quillpack_container_compress_bound(mixed.size(), QUILLPACK_CONTAINER_CHUNK_DEFAULT));
        size_t frame_size = 0;
        const double tc = best_seconds(runs, [&] {
            quillpack_parallel_container_compress_buffer(frame.data(), frame.size(), &frame_size,
                                                         mixed.data(), mixed.size(), MODE_BINARY,
                                                         4096, QUILLPACK_CONTAINER_CHUNK_DEFAULT,
                                                         &o, nullptr);
        });
        Bytes back(mixed.size());
        size_t back_size = 0, used = 0;
        const double td = best_seconds(runs, [&] {
            quillpack_parallel_container_decompress_buffer(back.data(), back.size(), &back_size,
                                                           frame.data(), frame_size, &used, &o,
                                                           nullptr);
        });
        // The size is compared too, because back starts as zeros and could hide a missing tail of
        // zeros.
        if (back_size != mixed.size() || back != mixed) {
            std::fprintf(stderr, "container round trip with %u threads failed\n", t);
            status = 1;
        }
        // Stays 0 when zstd is not built in or refuses the worker count, as a zstd library without
        // multithreading does; the row then shows n/a.
        double tz = 0;
#ifdef QBENCH_HAVE_ZSTD
        {
            ZSTD_CCtx *cctx = ZSTD_createCCtx();
            ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, 1);
            // One thread is zstd's own single-threaded path (nbWorkers 0).
            const size_t e = ZSTD_CCtx_setParameter(cctx, ZSTD_c_nbWorkers, t == 1 ? 0 : t);
            Bytes z(ZSTD_compressBound(mixed.size()));
            if (!ZSTD_isError(e))
                tz = best_seconds(runs, [&] {
                    // Each call writes a complete new frame and keeps the context's parameters, so
                    // repeated runs do equal work.
                    ZSTD_compress2(cctx, z.data(), z.size(), mixed.data(), mixed.size());
                });
            ZSTD_freeCCtx(cctx);
        }
#endif
        Collect zb;
        const double tzero = best_seconds(runs, [&] {
            zb.out.clear();
            quillpack_parallel_compress_stream(Collect::write, &zb, zeros.data(), zeros.size(),
                                               work.get(), MODE_BINARY, 4096, &o, nullptr);
        });
        // Set before the row is printed, so the first row shows 1.00.
        if (t == 1) { bare1 = tb; cc1 = tc; cd1 = td; z1 = tz; }
        // Speedup over one thread: 0.8 s against 0.2 s gives 4.00. A missing time gives 0 instead
        // of a division by zero.
        auto cell = [](double base, double s) { return s > 0 && base > 0 ? base / s : 0.0; };
        std::printf("| %u | %.1f | %.2f | %.1f | %.2f | %.1f | %.2f | ", t, mbps(mixed.size(), tb),
                    cell(bare1, tb), mbps(mixed.size(), tc), cell(cc1, tc), mbps(mixed.size(), td),
                    cell(cd1, td));
        if (tz > 0) std::printf("%.1f | %.2f | ", mbps(mixed.size(), tz), cell(z1, tz));
        else std::printf("n/a | | ");
        std::printf("%.1f |\n", mbps(zeros.size(), tzero));
        // Shows each row as soon as it is measured, even when the output is piped.
        std::fflush(stdout);
    }
    // A failed check sets this to 1 without stopping the remaining thread counts.
    return status;
}
