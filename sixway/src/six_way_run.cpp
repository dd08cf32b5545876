// The six-way run: the six settings in their order, on one work area that
// is zero-filled once and then reused as the previous compression left it.
#include <cstdlib>
#include <memory>
#include <string>

#include "run_internal.h"

namespace quillpack {

namespace {

// Returns null when memory runs out, which RunSixWayWith reports as kNoMemory. Memory from calloc
// has to go back through std::free, hence FreeDeleter below.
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

    // Each flag is cleared as its file is closed, so the destructor does nothing after an explicit
    // call and no file is closed twice.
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
bool RunCombination(RunView &view, RunFiles &files, CompressWork *work, const int setting,
                    uint64_t &original_size) {
    const uint32_t mode = kRunSettings[setting].mode;
    const uint32_t dict_size = kRunSettings[setting].dict_size;
    RunContext context;
    context.files = &files;
    context.view = &view;
    // Declared after context, so it is destroyed first and its reference is still valid when the
    // destructor runs.
    OpenFiles open_files(context);

    view.OnSettingStart(setting);
    const std::string name = view.GetFileName();
    // The failure reason is fetched when this is called, while the guard has not yet closed the
    // files. The name is the copy taken above, so the report names the file that was tried.
    const auto fail = [&](RunFailureKind kind) {
        view.OnFailure(RunFailure{kind, name, setting, files.FailureReason()});
    };
    if (!files.OpenInput(name)) {
        fail(RunFailureKind::kOpenInput);
        return false;
    }
    context.input_open = true;

    // Measured once; an empty file is measured again each time, which
    // changes nothing.
    if (original_size == 0) {
        // original_size belongs to RunSixWayWith and is passed by reference, so a nonzero size
        // measured for setting 0 serves settings 1 to 5 as well.
        if (!files.InputSize(&original_size)) {
            fail(RunFailureKind::kReadInput);
            return false;
        }
        view.OnOriginalSize(original_size);
    }

    context.scratch_open = files.CreateScratch();
    context.crc = 0xFFFFFFFFu;
    if (!context.scratch_open) {
        fail(RunFailureKind::kWriteScratch);
        return true;
    }

    // The arguments are always valid, so the result says nothing.
    compress_stream(ReadInputBlock, WriteOutputBlock, work, &context, &mode, &dict_size);

    // A stream over part of the input is no result at all, and the next
    // combination would meet the same fault.
    if (context.read_failed) {
        fail(RunFailureKind::kReadInput);
        return false;
    }
    // The running value is complemented only here. This comes before the write check, so a setting
    // whose scratch file failed still reports a CRC.
    view.OnCrc(~context.crc);

    uint64_t compressed_size = 0;
    // The position is the compressed size, so it must be read before CloseAll closes the scratch
    // file. After a failed write it is not asked for, as it would measure a partial stream.
    if (context.write_failed || !files.ScratchPosition(&compressed_size)) {
        fail(RunFailureKind::kWriteScratch);
        return true;
    }
    open_files.CloseAll();

    view.OnResult(SettingResult{setting, compressed_size, original_size,
                                CompressionRatio(compressed_size, original_size)});
    return true;
}

}  // namespace

const char *ModeName(uint32_t mode) { return mode == MODE_ASCII ? "ASCII" : "Binary"; }

// result.setting must be a valid index and ratio at most 100, or the unsigned subtraction would
// wrap. For 430 bytes out of 1000 the ratio is 430 * 100 / 1000 = 43, and the line says 57%.
std::string MessageLine(const SettingResult &result) {
    const RunSetting &setting = kRunSettings[result.setting];
    return "Using " + std::to_string(setting.dict_size) + " dictionary, " + ModeName(setting.mode) +
           " compression.  File Compressed " + std::to_string(100 - result.ratio) + "%.";
}

std::optional<std::string> MessageLine(const RunFailure &failure) {
    switch (failure.kind) {
    case RunFailureKind::kOpenInput: return "Error opening file " + failure.file_name + ".";
    case RunFailureKind::kReadInput: return "Error reading file " + failure.file_name + ".";
    case RunFailureKind::kWriteScratch: return std::string("Error writing scratch file.");
    case RunFailureKind::kNoMemory: break;
    }
    return std::nullopt;
}

uint32_t ReadInputBlock(unsigned char *buffer, uint32_t *size, void *param) {
    auto *context = static_cast<RunContext *>(param);
    const uint32_t wanted = *size;
    if (context->read_failed) return 0;

    const int64_t got = context->files->ReadInput(buffer, wanted);
    // Compared as signed 64-bit values, so that -1 stays negative and an oversized count is caught
    // before it is narrowed to 32 bits.
    if (got < 0 || got > static_cast<int64_t>(wanted)) {
        context->read_failed = true;
        return 0;
    }
    const uint32_t count = static_cast<uint32_t>(got);
    context->crc = crc32_accumulate(buffer, &count, &context->crc);
    context->bytes_read += count;
    // The read that finds the end of the file returns 0 and sends no progress.
    if (context->view != nullptr && count > 0)
        context->view->OnProgress(context->bytes_read);
    return count;
}

uint32_t WriteOutputBlock(unsigned char *buffer, uint32_t *size, void *param) {
    auto *context = static_cast<RunContext *>(param);
    const uint32_t count = *size;
    // Once a write has failed, later blocks are dropped here, so the scratch file never has a gap
    // followed by more data.
    if (context->write_failed) return 0;
    if (count == 0) return 0;

    if (!context->files->WriteScratch(buffer, count)) {
        context->write_failed = true;
        return 0;
    }
    return count;
}

void RunSixWayWith(RunView &view, RunFiles &files, WorkAllocator allocate) {
    view.OnBusy();

    std::unique_ptr<CompressWork, FreeDeleter> work(
        static_cast<CompressWork *>(allocate(COMPRESS_WORK_SIZE)));
    if (!work) {
        // No setting has asked for the name yet, so it is fetched here for the report.
        view.OnFailure(RunFailure{RunFailureKind::kNoMemory, view.GetFileName(), 0, {}});
        view.OnIdle();
        return;
    }

    uint64_t original_size = 0;
    // A false return ends the run, as for an unreadable input. A scratch file failure returns
    // true, so the remaining settings are still tried.
    for (int setting = 0; setting < kRunSettingCount; ++setting)
        if (!RunCombination(view, files, work.get(), setting, original_size)) break;

    // Freed before OnIdle, so the work area is already gone when the view learns that the run has
    // ended.
    work.reset();
    view.OnIdle();
}

void RunSixWay(RunView &view, RunFiles &files) { RunSixWayWith(view, files, ZeroFilled); }

void RunSixWay(RunView &view) {
    const std::unique_ptr<RunFiles> files = MakeSystemRunFiles();
    RunSixWay(view, *files);
}

}  // namespace quillpack
