// The six-way compression run: compresses one file with each combination of
// mode (ASCII, then Binary) and dictionary size (1024, 2048, 4096) and
// reports the original size, the CRC-32, each compressed size and one
// message line per combination.
//
// The run knows nothing of any user interface: it talks to its view only
// through RunView, and to the file system only through RunFiles, so the
// command-line report, the desktop dialog and the tests share it unchanged.
#ifndef QUILLPACK_SIX_WAY_RUN_H
#define QUILLPACK_SIX_WAY_RUN_H

#include <cstdint>
#include <memory>
#include <string>

#include "quillpack/run_controls.h"

namespace quillpack {

// What the run needs of its view (the compression dialog, or a stand-in).
class RunView {
public:
    virtual ~RunView() = default;
    // Text of the file-name field (IDC_FILENAME), any length.
    virtual std::string GetFileName() = 0;
    // Sets the text of a result field (IDC_ORIGINAL_SIZE, IDC_CRC32,
    // IDC_ASCII_1K .. IDC_BINARY_4K).
    virtual void SetFieldText(int control_id, const std::string &text) = 0;
    // Appends a line to the message list and selects it.
    virtual void AddMessage(const std::string &text) = 0;
    // Enables or disables one of IDC_COMPRESS, IDC_CLEAR, IDC_HELP_BUTTON,
    // IDC_BROWSE, IDCANCEL.
    virtual void EnableControl(int control_id, bool enable) = 0;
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
};

// The real file system: inputs opened by name, the scratch file created
// exclusively and owner-only in TMPDIR (else /tmp) and unlinked at once.
std::unique_ptr<RunFiles> MakeSystemRunFiles();

// Percentage (0..100) that the compressed size c is of the original size o.
uint32_t CompressionRatio(uint64_t c, uint64_t o);

// Runs the six compressions of the file named in the view's file-name field.
void RunSixWay(RunView &view, RunFiles &files);
// The same with the real file system.
void RunSixWay(RunView &view);

}  // namespace quillpack

#endif
