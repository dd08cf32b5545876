// quillpack._quillpack: the compiled half of the quillpack package.  The
// Python half (quillpack/__init__.py) adds open() and QuillpackFile.
//
// Every call into the library runs with the interpreter lock released, so
// threads compress and decompress in parallel.  Each Compressor and
// Decompressor holds a mutex for the duration of a call: using one object
// from several threads at once cannot corrupt it, though the order of the
// calls is then the threads' race, as with the standard library's objects.
#include <pybind11/pybind11.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <string>

#include "adapter.h"
#include "quillpack/compress.h"

namespace py = pybind11;
using namespace quillpack::python;

namespace {

// A contiguous bytes-like object held for the duration of a call.
class InputBuffer {
public:
    explicit InputBuffer(py::handle object) {
        if (PyObject_GetBuffer(object.ptr(), &view_, PyBUF_SIMPLE) != 0) throw py::error_already_set();
    }
    ~InputBuffer() { PyBuffer_Release(&view_); }
    InputBuffer(const InputBuffer &) = delete;
    InputBuffer &operator=(const InputBuffer &) = delete;
    const unsigned char *data() const { return static_cast<const unsigned char *>(view_.buf); }
    size_t size() const { return static_cast<size_t>(view_.len); }

private:
    Py_buffer view_{};
};

std::string TypeName(py::handle object) { return Py_TYPE(object.ptr())->tp_name; }

uint32_t ParseMode(py::handle mode) {
    if (!py::isinstance<py::str>(mode))
        throw py::type_error("mode must be a str (\"binary\" or \"ascii\"), not " + TypeName(mode));
    const std::string text = mode.cast<std::string>();
    if (text == "binary") return MODE_BINARY;
    if (text == "ascii") return MODE_ASCII;
    throw py::value_error("mode must be \"binary\" or \"ascii\", not \"" + text + "\"");
}

// An int that is not a bool, as a long long; TypeError otherwise.
long long ParseInt(py::handle value, const char *name) {
    if (!py::isinstance<py::int_>(value) || py::isinstance<py::bool_>(value))
        throw py::type_error(std::string(name) + " must be an int, not " + TypeName(value));
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
    if (overflow != 0) return overflow < 0 ? std::numeric_limits<long long>::min()
                                           : std::numeric_limits<long long>::max();
    return v;
}

uint32_t ParseDictionary(py::handle dictionary) {
    const long long v = ParseInt(dictionary, "dictionary");
    if (v != 1024 && v != 2048 && v != 4096)
        throw py::value_error("dictionary must be 1024, 2048 or 4096, not " + std::to_string(v));
    return static_cast<uint32_t>(v);
}

int ParseFormat(py::handle format, bool for_compression) {
    const long long v = ParseInt(format, "format");
    if (v == FORMAT_CHECKED || v == FORMAT_RAW || (!for_compression && v == FORMAT_AUTO))
        return static_cast<int>(v);
    throw py::value_error(for_compression
                              ? "format must be FORMAT_CHECKED or FORMAT_RAW"
                              : "format must be FORMAT_AUTO, FORMAT_CHECKED or FORMAT_RAW");
}

uint32_t ParseChunkSize(py::handle chunk_size) {
    const long long v = ParseInt(chunk_size, "chunk_size");
    if (v < 0 || !ValidChunkSize(static_cast<unsigned long long>(v)))
        throw py::value_error("chunk_size must be a power of two from 65536 (64 KiB) to 67108864 "
                              "(64 MiB), not " + std::to_string(v));
    return static_cast<uint32_t>(v);
}

Settings ParseSettings(py::handle mode, py::handle dictionary, py::handle format, py::handle chunk_size) {
    Settings settings;
    settings.mode = ParseMode(mode);
    settings.dict_size = ParseDictionary(dictionary);
    settings.format = ParseFormat(format, true);
    settings.chunk_size = ParseChunkSize(chunk_size);
    return settings;
}

py::bytes ToBytes(const std::string &s) { return py::bytes(s.data(), s.size()); }
py::bytes ToBytes(const Output &o) {
    return py::bytes(reinterpret_cast<const char *>(o.data()), o.size());
}

// The bytes object is made at the bound and cut to the stream's length, so
// the output is written once, in place.
py::object CompressFunction(py::handle data, py::handle mode, py::handle dictionary, py::handle format,
                            py::handle chunk_size) {
    const Settings settings = ParseSettings(mode, dictionary, format, chunk_size);
    InputBuffer in(data);
    const size_t bound = CompressBound(in.size(), settings);
    if (bound == 0 || bound > static_cast<size_t>(PY_SSIZE_T_MAX)) {
        PyErr_NoMemory();
        throw py::error_already_set();
    }
    PyObject *out = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(bound));
    if (out == nullptr) throw py::error_already_set();
    py::object result = py::reinterpret_steal<py::object>(out);
    size_t size;
    {
        py::gil_scoped_release unlocked;
        size = Compress(reinterpret_cast<unsigned char *>(PyBytes_AS_STRING(out)), bound, in.data(),
                        in.size(), settings);
    }
    PyObject *cut = result.release().ptr();
    if (_PyBytes_Resize(&cut, static_cast<Py_ssize_t>(size)) != 0) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(cut);
}

py::bytes DecompressFunction(py::handle data, py::handle format) {
    const int f = ParseFormat(format, false);
    InputBuffer in(data);
    Output out;
    {
        py::gil_scoped_release unlocked;
        Decompress(in.data(), in.size(), f, &out);
    }
    return ToBytes(out);
}

uint32_t Crc32Function(py::handle data, py::handle value) {
    if (!py::isinstance<py::int_>(value))
        throw py::type_error("value must be an int, not " + TypeName(value));
    const auto start = static_cast<uint32_t>(PyLong_AsUnsignedLongLongMask(value.ptr()));
    if (PyErr_Occurred()) throw py::error_already_set();
    InputBuffer in(data);
    if (in.size() < 4096) return Crc32(in.data(), in.size(), start);
    py::gil_scoped_release unlocked;
    return Crc32(in.data(), in.size(), start);
}

class Compressor {
public:
    Compressor(py::handle mode, py::handle dictionary, py::handle format, py::handle chunk_size)
        : encoder_(ParseSettings(mode, dictionary, format, chunk_size)) {}

    py::bytes compress(py::handle data) {
        InputBuffer in(data);
        std::string out;
        bool flushed;
        {
            py::gil_scoped_release unlocked;
            std::lock_guard<std::mutex> lock(mutex_);
            flushed = flushed_;
            if (!flushed) encoder_.Write(in.data(), in.size(), &out);
        }
        if (flushed) throw py::value_error("Compressor has been flushed");
        return ToBytes(out);
    }

    py::bytes flush() {
        std::string out;
        bool flushed;
        {
            py::gil_scoped_release unlocked;
            std::lock_guard<std::mutex> lock(mutex_);
            flushed = flushed_;
            if (!flushed) {
                flushed_ = true;
                encoder_.Finish(&out);
            }
        }
        if (flushed) throw py::value_error("Repeated call to flush()");
        return ToBytes(out);
    }

private:
    std::mutex mutex_;
    Encoder encoder_;
    bool flushed_ = false;
};

class Decompressor {
public:
    explicit Decompressor(py::handle format) : decoder_(ParseFormat(format, false)) {}

    py::bytes decompress(py::handle data, py::handle max_length) {
        long long limit = ParseInt(max_length, "max_length");
        const size_t max_out = limit < 0 ? std::numeric_limits<size_t>::max() : static_cast<size_t>(limit);
        InputBuffer in(data);
        Output out;
        std::optional<std::string> error;
        bool at_end = false;
        Decoder::Status status = Decoder::Status::NeedInput;
        {
            py::gil_scoped_release unlocked;
            std::lock_guard<std::mutex> lock(mutex_);
            if (eof_) {
                at_end = true;
            } else if (error_) {
                error = error_;
            } else {
                try {
                    status = decoder_.Run(in.data(), in.size(), &out, max_out);
                    eof_ = status == Decoder::Status::End;
                    needs_input_ = status == Decoder::Status::NeedInput;
                } catch (const DataError &e) {
                    error_ = e.what();
                    error = error_;
                    needs_input_ = false;
                }
            }
        }
        if (at_end) {
            PyErr_SetString(PyExc_EOFError, "Already at end of stream");
            throw py::error_already_set();
        }
        if (error) throw DataError(*error);
        if (status == Decoder::Status::End) unused_data_ = ToBytes(decoder_.Unused());
        return ToBytes(out);
    }

    bool eof() const { return eof_; }
    bool needs_input() const { return needs_input_; }
    py::bytes unused_data() const { return unused_data_; }

private:
    std::mutex mutex_;
    Decoder decoder_;
    std::atomic<bool> eof_{false};
    std::atomic<bool> needs_input_{true};
    std::optional<std::string> error_;
    py::bytes unused_data_;
};

}  // namespace

PYBIND11_MODULE(_quillpack, m) {
    m.doc() = "The compiled core of the quillpack package; use the quillpack module.";
    m.attr("FORMAT_AUTO") = static_cast<int>(FORMAT_AUTO);
    m.attr("FORMAT_CHECKED") = static_cast<int>(FORMAT_CHECKED);
    m.attr("FORMAT_RAW") = static_cast<int>(FORMAT_RAW);
    m.attr("LIBRARY_VERSION") = QUILLPACK_VERSION_STRING;
    m.attr("CHUNK_SIZE_DEFAULT") = DefaultChunkSize();

    static py::exception<DataError> error(m, "QuillpackError", PyExc_Exception);
    error.doc() = "Raised for malformed compressed data; the message names the fault.";
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p) std::rethrow_exception(p);
        } catch (const DataError &e) {
            PyErr_SetString(error.ptr(), e.what());
        }
    });

    m.def("compress", &CompressFunction, py::arg("data"), py::kw_only(), py::arg("mode") = "binary",
          py::arg("dictionary") = 4096, py::arg("format") = static_cast<int>(FORMAT_CHECKED),
          py::arg("chunk_size") = DefaultChunkSize(),
          R"(compress(data, *, mode="binary", dictionary=4096, format=FORMAT_CHECKED, chunk_size=CHUNK_SIZE_DEFAULT) -> bytes

Compress a bytes-like object in one call.

mode is "binary" (the default) or "ascii" (a literal code that favours
text); dictionary is 1024, 2048 or 4096, how far back a match may reach.
FORMAT_CHECKED (the default) writes the checked container, with CRC-32s
and sizes; FORMAT_RAW writes the bare stream exactly as the C library's
compress_stream gives it.  chunk_size is the container's chunk size, a
power of two from 65536 (64 KiB) to 67108864 (64 MiB), CHUNK_SIZE_DEFAULT
(1 MiB) by default; each chunk is compressed on its own, so a larger chunk
costs more memory to write and to read (about twice the chunk size).  It
is checked for FORMAT_RAW too, where it has no effect.)");

    m.def("decompress", &DecompressFunction, py::arg("data"), py::kw_only(),
          py::arg("format") = static_cast<int>(FORMAT_AUTO),
          R"(decompress(data, *, format=FORMAT_AUTO) -> bytes

Decompress a bytes-like object in one call.

FORMAT_AUTO accepts checked frames and bare streams, told apart by their
first bytes; FORMAT_CHECKED and FORMAT_RAW accept only the one kind.
Frames or streams that follow one another are all decoded and their data
joined.  Bytes after the last one that do not begin another are ignored.
Raises QuillpackError for malformed data.)");

    m.def("crc32", &Crc32Function, py::arg("data"), py::arg("value") = 0,
          R"(crc32(data, value=0) -> int

The CRC-32 of data, continuing from value (the CRC of the data before):
the same number as zlib.crc32.)");

    m.attr("_TRUNCATED_TEXT") = quillpack_result_text(QUILLPACK_TRUNCATED);
    m.attr("_STREAM_START_SIZE") = StreamStartSize();
    m.def(
        "_begins_stream",
        [](py::handle data, py::handle format) {
            const int f = ParseFormat(format, false);
            InputBuffer in(data);
            return BeginsStream(in.data(), in.size(), f);
        },
        py::arg("data"), py::arg("format"),
        "Whether data begins a frame or a stream that format accepts (else it is trailing garbage).");

    py::class_<Compressor>(m, "Compressor", R"(Compressor(*, mode="binary", dictionary=4096, format=FORMAT_CHECKED, chunk_size=CHUNK_SIZE_DEFAULT)

A compressor object, for data too large to hold in memory at once or
arriving in pieces, in the way of lzma.LZMACompressor: call compress()
with each piece and flush() once at the end, joining what they return.
The arguments are those of quillpack.compress().  Output comes as it is
complete: a bare stream in blocks of a few KiB, a checked frame a chunk at
a time, so the compressor holds up to one chunk of input.)")
        .def(py::init<py::handle, py::handle, py::handle, py::handle>(), py::kw_only(),
             py::arg("mode") = "binary", py::arg("dictionary") = 4096,
             py::arg("format") = static_cast<int>(FORMAT_CHECKED), py::arg("chunk_size") = DefaultChunkSize())
        .def("compress", &Compressor::compress, py::arg("data"),
             R"(compress(data) -> bytes

Take a bytes-like object and return the compressed data that is complete
so far (possibly b""), to be joined with the results of the other calls.)")
        .def("flush", &Compressor::flush,
             R"(flush() -> bytes

End the stream and return the rest of the compressed data.  The
compressor cannot be used afterwards.)");

    py::class_<Decompressor>(m, "Decompressor", R"(Decompressor(*, format=FORMAT_AUTO)

A decompressor object for one frame or one bare stream, in the way of
lzma.LZMADecompressor.  Data after its end is kept in unused_data; to read
frames that follow one another, make a new object for unused_data.  It
decodes as the input arrives; its memory is the library's work area (64 KiB
for a bare stream, about twice the chunk size for a frame) and the input it
has been given but could not use yet because max_length stopped it.)")
        .def(py::init<py::handle>(), py::kw_only(), py::arg("format") = static_cast<int>(FORMAT_AUTO))
        .def("decompress", &Decompressor::decompress, py::arg("data"), py::arg("max_length") = -1,
             R"(decompress(data, max_length=-1) -> bytes

Decompress data (a bytes-like object) and return the decoded bytes that
are ready.  With max_length non-negative, at most max_length bytes are
returned; the rest waits inside, and needs_input is False while more
output may be waiting: call again, with b"" if there is no more input.
Raises EOFError once the end of the stream has been reached, and
QuillpackError for malformed data.)")
        .def_property_readonly("eof", &Decompressor::eof, "True once the end of the stream has been reached and all of its data returned.")
        .def_property_readonly("unused_data", &Decompressor::unused_data, "Data found after the end of the stream (b\"\" until then).")
        .def_property_readonly("needs_input", &Decompressor::needs_input,
                               "False if decompress() can return more decoded data without new input.");
}
