// The extension's one view of the library: one-shot compression and
// decompression, and push-style encoder and decoder objects whose input is
// handed over in pieces and whose output is taken in bounded amounts.  Only
// the library's public header is used.
//
// Nothing here knows Python; the module turns the exceptions below into
// Python exceptions.  Every function may run without the interpreter lock.
#ifndef QUILLPACK_PYTHON_ADAPTER_H
#define QUILLPACK_PYTHON_ADAPTER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace quillpack::python {

// Values of FORMAT_AUTO, FORMAT_CHECKED and FORMAT_RAW.
enum Format : int { FORMAT_AUTO = 0, FORMAT_CHECKED = 1, FORMAT_RAW = 2 };

// Malformed input: the library's text for the case, e.g. "Unexpected end of input".
class DataError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A growing byte buffer for decoded data: not cleared, and enlarged with
// realloc, which moves large blocks without copying them.  A subclass may
// keep the data in another block (the module's grows the bytes object it
// returns, so the data is never copied out).
class Output {
public:
    Output() = default;
    Output(const Output &) = delete;
    Output &operator=(const Output &) = delete;
    virtual ~Output();
    // Room for n more bytes after the data (throws std::bad_alloc).
    unsigned char *Room(size_t n);
    // The first n bytes of the room hold data now.
    void Commit(size_t n) { size_ += n; }
    const unsigned char *data() const { return data_; }
    size_t size() const { return size_; }

protected:
    // The data moved to a block of capacity bytes (at least size()), or
    // nullptr when there is no such memory: Room then throws, and the data
    // is not to be used again.
    virtual unsigned char *Resize(size_t capacity);
    unsigned char *data_ = nullptr;
    size_t size_ = 0, capacity_ = 0;
};

// What a compressor writes.  chunk_size applies to FORMAT_CHECKED only.
// threads: 1 for the calling thread alone, 0 for one per usable core;
// never changes the bytes.
struct Settings {
    uint32_t mode;  // with QUILLPACK_FAST for the fast level
    uint32_t dict_size;
    int format;
    uint32_t chunk_size;
    uint32_t threads = 1;
};

// The container's chunk sizes: the default, and whether a value is one the
// library accepts (a power of two from 64 KiB to 64 MiB).
uint32_t DefaultChunkSize();
bool ValidChunkSize(unsigned long long chunk_size);

// Refused settings (std::invalid_argument, raised as ValueError); checked
// before any work.
void CheckSettings(const Settings &settings);
void CheckDecodeFormat(int format);

// The room Compress needs for size input bytes: enough for any data.  0 when
// it does not fit in a size_t.
size_t CompressBound(size_t size, const Settings &settings);

// The whole of src as one frame (FORMAT_CHECKED) or one bare stream
// (FORMAT_RAW) at dst, which has CompressBound(size, settings) bytes;
// returns the length.
size_t Compress(unsigned char *dst, size_t capacity, const unsigned char *src, size_t size,
                const Settings &settings);

// Everything in src: every frame or stream one after another, perhaps
// followed by zero padding; any other bytes after the last one, or a cut
// one, throw DataError, as the tool refuses them.  Frames are decoded on
// `threads` threads (as Settings::threads); bare streams on the calling
// thread.
void Decompress(const unsigned char *src, size_t size, int format, uint32_t threads, Output *out);

// crc32 as zlib computes it: value is the CRC of the data before.
uint32_t Crc32(const unsigned char *data, size_t size, uint32_t value);

// Push-style compressor: any division of the input gives the bytes of Compress.
class Encoder {
public:
    explicit Encoder(const Settings &settings);
    ~Encoder();
    // Takes all of data; appends whatever output is complete to out.
    void Write(const unsigned char *data, size_t size, std::string *out);
    // Ends the stream and appends the rest of it to out.
    void Finish(std::string *out);

    struct State;

private:
    std::unique_ptr<State> state_;
};

// Push-style decoder for one frame or one bare stream, whose memory is its
// work area and the input it has been given but could not take yet (while
// the output is bounded).
class Decoder {
public:
    enum class Status {
        NeedInput,   // all input taken and all data so far given out
        OutputFull,  // max_out bytes given; more output is (or may be) waiting
        End,         // the stream has ended and all its data has been given
    };

    explicit Decoder(int format);
    ~Decoder();
    // Takes data (keeping what it cannot use yet) and appends at most
    // max_out bytes of decoded data to out.  Throws DataError on bad input.
    Status Run(const unsigned char *data, size_t size, Output *out, size_t max_out);
    // After End: the bytes given that follow the stream.
    const std::string &Unused() const;

    struct State;

private:
    std::unique_ptr<State> state_;
};

// How many first bytes BeginsStream and MemberAfter need to decide.
size_t StreamStartSize();

// Whether data (at least its first bytes) begins a frame or a stream that
// `format` accepts.
bool BeginsStream(const unsigned char *data, size_t size, int format);

// What follows a member in data[0 .. size) (the input ends there when
// `ended`; `padding`: zero bytes after the last member have been passed
// over already): MemberBegins (data begins one that format accepts),
// InputComplete, or NeedInput.  *skip is set to the zero bytes of padding
// at the start of data, to be dropped.  Throws DataError for other bytes
// after the last member and for one cut short, as the library's rule of
// members says.
enum MemberAfterStatus : int { NeedInput = -1, InputComplete = 0, MemberBegins = 1 };
MemberAfterStatus MemberAfter(const unsigned char *data, size_t size, bool ended, int format,
                              bool padding, size_t *skip);

}  // namespace quillpack::python

#endif
