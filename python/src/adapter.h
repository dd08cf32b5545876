// The extension's one view of the library: one-shot compression and
// decompression, and push-style encoder and decoder objects whose input is
// handed over in pieces and whose output is taken in bounded amounts.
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

// Something this build cannot do yet (raised as NotImplementedError).
class Unsupported : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Refused settings (raised as ValueError); checked before any work.
void CheckSettings(uint32_t mode, uint32_t dict_size, int format, bool for_compression);

// Whether the checked container can be written and read in this build.
bool HaveContainer();

// The whole of src as one frame (FORMAT_CHECKED) or one bare stream (FORMAT_RAW).
std::string Compress(const unsigned char *src, size_t size, uint32_t mode, uint32_t dict_size,
                     int format);

// Everything in src: every frame or stream one after another.  Bytes after
// the last one that do not begin another are ignored, as the tool does.
std::string Decompress(const unsigned char *src, size_t size, int format);

// crc32 as zlib computes it: value is the CRC of the data before.
uint32_t Crc32(const unsigned char *data, size_t size, uint32_t value);

// Push-style compressor: any division of the input gives the same bytes.
class Encoder {
public:
    Encoder(uint32_t mode, uint32_t dict_size, int format);
    ~Encoder();
    // Takes all of data; appends whatever output is complete to out.
    void Write(const unsigned char *data, size_t size, std::string *out);
    // Ends the stream and appends the rest of it to out.
    void Finish(std::string *out);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Push-style decoder for one frame or one bare stream.
class Decoder {
public:
    enum class Status {
        NeedInput,   // all input taken, the stream goes on
        OutputFull,  // max_out bytes given; more output is (or may be) waiting
        End,         // the stream has ended and all its data has been given
    };

    explicit Decoder(int format);
    ~Decoder();
    // Takes all of data (keeping what it cannot use yet) and appends at most
    // max_out bytes of decoded data to out.  Throws DataError on bad input.
    Status Run(const unsigned char *data, size_t size, std::string *out, size_t max_out);
    // After End: the bytes given that follow the stream.
    const std::string &Unused() const;

    struct State;

private:
    std::unique_ptr<State> state_;
};

// How many first bytes BeginsStream needs to decide.
size_t StreamStartSize();

// Whether data (at least its first bytes) begins a frame or a stream that
// `format` accepts; used to tell a following stream from trailing garbage.
bool BeginsStream(const unsigned char *data, size_t size, int format);

}  // namespace quillpack::python

#endif
