// The six-way compression run: compresses one file with each of the six
// settings (ASCII, then Binary, each with a 1024, 2048 and 4096 byte
// dictionary) and reports the original size, the CRC-32, each setting's
// compressed size and its failures.
//
// The run knows nothing of any user interface: it hands its results to a
// RunView and takes its files from RunFiles, so the command-line report,
// the desktop dialog and the tests share it unchanged.  It owns the table
// of the six settings and the text of the message lines; whoever shows the
// results takes both from here.
#ifndef QUILLPACK_SIX_WAY_RUN_H
#define QUILLPACK_SIX_WAY_RUN_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "quillpack/compress.h"

namespace quillpack {

// One setting of the run.
struct RunSetting {
    uint32_t mode;       // MODE_ASCII or MODE_BINARY
    uint32_t dict_size;  // 1024, 2048 or 4096
};

// The six settings in the order the run compresses them.
inline constexpr int kRunSettingCount = 6;
inline constexpr RunSetting kRunSettings[kRunSettingCount] = {
    {MODE_ASCII, 1024},  {MODE_ASCII, 2048},  {MODE_ASCII, 4096},
    {MODE_BINARY, 1024}, {MODE_BINARY, 2048}, {MODE_BINARY, 4096}};

// "ASCII" or "Binary".
const char *ModeName(uint32_t mode);

// Percentage (0..100) that the compressed size c is of the original size o;
// 100 also when the output is not smaller.
uint32_t CompressionRatio(uint64_t c, uint64_t o);

// What one setting made of the file.
struct SettingResult {
    int setting = 0;  // index into kRunSettings
    uint64_t compressed_size = 0;
    uint64_t original_size = 0;
    uint32_t ratio = 0;  // CompressionRatio(compressed_size, original_size)
};

enum class RunFailureKind {
    kOpenInput,     // the file cannot be opened or is not a regular file; the run ends
    kReadInput,     // the file cannot be measured or read to its end; the run ends
    kWriteScratch,  // the scratch file cannot be created or written; this setting only
    kNoMemory,      // no work area; nothing was tried
};

struct RunFailure {
    RunFailureKind kind = RunFailureKind::kOpenInput;
    std::string file_name;  // the input, as the view named it
    int setting = 0;        // index into kRunSettings of the setting it happened in
    std::string reason;     // what the file access said (such as an errno text), or empty
};

// The message line of a result:
// "Using 2048 dictionary, Binary compression.  File Compressed 57%."
std::string MessageLine(const SettingResult &result);
// The message line of a failure, such as "Error opening file NAME."; none
// for kNoMemory, which the dialog does not report.
std::optional<std::string> MessageLine(const RunFailure &failure);

// What the run needs of whoever shows it (the compression dialog, the
// tool's report, or a test's stand-in).  Calls come in this order: OnBusy;
// for each setting tried OnSettingStart, then OnOriginalSize when the file
// is measured (once, or for each setting while it measures 0), OnProgress
// after each read of the compression, OnCrc after it, and OnResult or
// OnFailure; OnIdle at the end.  A failure without a work area comes
// between OnBusy and OnIdle alone.  All calls come on the thread that
// called RunSixWay, from inside that call.
class RunView {
public:
    virtual ~RunView() = default;
    // The name of the file to compress, any length; asked before each setting.
    virtual std::string GetFileName() = 0;
    // The run begins: nothing may start another one or end its view.
    virtual void OnBusy() = 0;
    // The run has ended.
    virtual void OnIdle() = 0;
    virtual void OnSettingStart(int setting) { (void)setting; }
    virtual void OnOriginalSize(uint64_t size) = 0;
    // The bytes of the input this setting has read so far, after each
    // read (every few kilobytes): the place for a view that must stay
    // responsive during a long compression to do its upkeep.
    virtual void OnProgress(uint64_t bytes_read) { (void)bytes_read; }
    // The CRC-32 of the whole file, complemented, as read by the last compression.
    virtual void OnCrc(uint32_t crc) = 0;
    virtual void OnResult(const SettingResult &result) = 0;
    virtual void OnFailure(const RunFailure &failure) = 0;
};

// The run's file access.  One input and one scratch file are open at a
// time.  Tests replace it to inject faults and large sizes.
class RunFiles {
public:
    virtual ~RunFiles() = default;
    // Opens a regular file for reading; false when it cannot be opened or
    // is not a regular file (a directory, a device, ...).
    virtual bool OpenInput(const std::string &name) = 0;
    // Size of the open input in bytes; false on failure.
    virtual bool InputSize(uint64_t *size) = 0;
    // Reads up to `size` bytes; returns the count, 0 at the end of the
    // file, or -1 on a read error.
    virtual int64_t ReadInput(unsigned char *buffer, uint32_t size) = 0;
    virtual void CloseInput() = 0;
    // Creates a new, private scratch file that nobody else can see or
    // clobber and that vanishes when closed; false on failure.
    virtual bool CreateScratch() = 0;
    // Writes all `size` bytes; false on failure (a full disk, ...).
    virtual bool WriteScratch(const unsigned char *buffer, uint32_t size) = 0;
    // Current position of the scratch file: the bytes written so far.
    virtual bool ScratchPosition(uint64_t *position) = 0;
    virtual void CloseScratch() = 0;
    // Why the last operation failed ("No such file or directory", ...), or
    // empty when that is not known.
    virtual std::string FailureReason() const { return {}; }
};

// The real file system: inputs opened by name, the scratch file created
// exclusively and owner-only in TMPDIR (else /tmp) and unlinked at once.
std::unique_ptr<RunFiles> MakeSystemRunFiles();

// Runs the six compressions of the file the view names.
void RunSixWay(RunView &view, RunFiles &files);
// The same with the real file system.
void RunSixWay(RunView &view);

}  // namespace quillpack

#endif
