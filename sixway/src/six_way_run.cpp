// The six-way run: ASCII then Binary, each with a 1024, 2048 and 4096 byte
// dictionary, on one work area that is zero-filled once and then reused
// as the previous compression left it.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "run_internal.h"

namespace quillpack {

namespace {

// The buttons that stay disabled while a run is in progress.
constexpr int kRunButtons[] = {IDC_COMPRESS, IDC_CLEAR, IDC_HELP_BUTTON, IDC_BROWSE,
                               IDCANCEL};

// Indexed by mode: MODE_BINARY is 0, MODE_ASCII is 1.
constexpr const char *kModeNames[] = {"Binary", "ASCII"};

constexpr uint32_t kModes[] = {MODE_ASCII, MODE_BINARY};
constexpr uint32_t kDictionarySizes[] = {1024, 2048, 4096};

void EnableRunButtons(RunView &view, bool enable) {
    for (int id : kRunButtons) view.EnableControl(id, enable);
}

int ResultField(uint32_t mode, uint32_t dict_size) {
    const int row = dict_size == 1024 ? 0 : dict_size == 2048 ? 1 : 2;
    return (mode == MODE_ASCII ? IDC_ASCII_1K : IDC_BINARY_1K) + row;
}

std::string HexText(uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%" PRIX32, value);
    return text;
}

void *ZeroFilled(std::size_t size) { return std::calloc(1, size); }

struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};

// Closes whatever a combination still has open, on every way out of it.
class OpenFiles {
public:
    explicit OpenFiles(RunContext &context) : context_(context) {}
    OpenFiles(const OpenFiles &) = delete;
    OpenFiles &operator=(const OpenFiles &) = delete;
    ~OpenFiles() { CloseAll(); }

    void CloseAll() {
        if (context_.scratch_open) {
            context_.files->CloseScratch();
            context_.scratch_open = false;
        }
        if (context_.input_open) {
            context_.files->CloseInput();
            context_.input_open = false;
        }
    }

private:
    RunContext &context_;
};

// One combination.  Returns false when the run must end.
bool RunCombination(RunView &view, RunFiles &files, CompressWork *work, const uint32_t mode,
                    const uint32_t dict_size, uint64_t &original_size) {
    RunContext context;
    context.files = &files;
    OpenFiles open_files(context);

    const std::string name = view.GetFileName();
    if (!files.OpenInput(name)) {
        view.AddMessage("Error opening file " + name + ".");
        return false;
    }
    context.input_open = true;

    // Measured once; an empty file is measured again each time, which
    // changes nothing.
    if (original_size == 0) {
        if (!files.InputSize(&original_size)) {
            view.AddMessage("Error reading file " + name + ".");
            return false;
        }
        view.SetFieldText(IDC_ORIGINAL_SIZE, std::to_string(original_size));
    }

    context.scratch_open = files.CreateScratch();
    context.crc = 0xFFFFFFFFu;
    if (!context.scratch_open) {
        view.AddMessage("Error writing scratch file.");
        return true;
    }

    // The arguments are always valid, so the result says nothing.
    compress_stream(ReadInputBlock, WriteOutputBlock, work, &context, &mode, &dict_size);

    // A stream over part of the input is no result at all, and the next
    // combination would meet the same fault.
    if (context.read_failed) {
        view.AddMessage("Error reading file " + name + ".");
        return false;
    }
    view.SetFieldText(IDC_CRC32, HexText(~context.crc));

    uint64_t compressed_size = 0;
    if (context.write_failed || !files.ScratchPosition(&compressed_size)) {
        view.AddMessage("Error writing scratch file.");
        return true;
    }
    open_files.CloseAll();

    view.SetFieldText(ResultField(mode, dict_size), std::to_string(compressed_size));
    view.AddMessage("Using " + std::to_string(dict_size) + " dictionary, " +
                    kModeNames[mode] + " compression.  File Compressed " +
                    std::to_string(100 - CompressionRatio(compressed_size, original_size)) +
                    "%.");
    return true;
}

}  // namespace

uint32_t ReadInputBlock(unsigned char *buffer, uint32_t *size, void *param) {
    auto *context = static_cast<RunContext *>(param);
    const uint32_t wanted = *size;
    if (context->read_failed) return 0;

    const int64_t got = context->files->ReadInput(buffer, wanted);
    if (got < 0 || got > static_cast<int64_t>(wanted)) {
        context->read_failed = true;
        return 0;
    }
    const uint32_t count = static_cast<uint32_t>(got);
    context->crc = crc32_accumulate(buffer, &count, &context->crc);
    return count;
}

uint32_t WriteOutputBlock(unsigned char *buffer, uint32_t *size, void *param) {
    auto *context = static_cast<RunContext *>(param);
    const uint32_t count = *size;
    if (context->write_failed) return 0;
    if (count == 0) return 0;

    if (!context->files->WriteScratch(buffer, count)) {
        context->write_failed = true;
        return 0;
    }
    return count;
}

void RunSixWayWith(RunView &view, RunFiles &files, WorkAllocator allocate) {
    EnableRunButtons(view, false);

    std::unique_ptr<CompressWork, FreeDeleter> work(
        static_cast<CompressWork *>(allocate(COMPRESS_WORK_SIZE)));
    if (!work) {
        EnableRunButtons(view, true);
        return;
    }

    uint64_t original_size = 0;
    bool go_on = true;
    for (const uint32_t mode : kModes) {
        for (const uint32_t dict_size : kDictionarySizes) {
            go_on = RunCombination(view, files, work.get(), mode, dict_size, original_size);
            if (!go_on) break;
        }
        if (!go_on) break;
    }

    work.reset();
    EnableRunButtons(view, true);
}

void RunSixWay(RunView &view, RunFiles &files) { RunSixWayWith(view, files, ZeroFilled); }

void RunSixWay(RunView &view) {
    const std::unique_ptr<RunFiles> files = MakeSystemRunFiles();
    RunSixWay(view, *files);
}

}  // namespace quillpack
