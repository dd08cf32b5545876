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
#include "quillpack/container.h"
#include "quillpack/parallel.h"

namespace py = pybind11;
using namespace quillpack::python;

namespace {

// A contiguous bytes-like object held for the duration of a call.
class InputBuffer {
public:
    // PyBUF_SIMPLE asks for one contiguous run of bytes, so the pointer and length alone describe
    // the data. If the request fails the constructor throws and the destructor does not run, so a
    // view that was never obtained is not released.
    explicit InputBuffer(py::handle object) {
        if (PyObject_GetBuffer(object.ptr(), &view_, PyBUF_SIMPLE) != 0) throw py::error_already_set();
    }
    // Needs the interpreter lock. Callers therefore declare the buffer outside the scope that
    // releases the lock, so that the lock is back before this runs, even when an exception
    // unwinds.
    ~InputBuffer() { PyBuffer_Release(&view_); }
    InputBuffer(const InputBuffer &) = delete;
    InputBuffer &operator=(const InputBuffer &) = delete;
    const unsigned char *data() const { return static_cast<const unsigned char *>(view_.buf); }
    size_t size() const { return static_cast<size_t>(view_.len); }

private:
    Py_buffer view_{};
};

std::string TypeName(py::handle object) { return Py_TYPE(object.ptr())->tp_name; }

uint32_t ParseCoding(py::handle coding) {
    if (!py::isinstance<py::str>(coding))
        throw py::type_error("coding must be a str (\"binary\" or \"ascii\"), not " + TypeName(coding));
    // The match is exact and case-sensitive: "Binary" is refused with ValueError, while a bytes
    // object has already failed above with TypeError.
    const std::string text = coding.cast<std::string>();
    if (text == "binary") return MODE_BINARY;
    if (text == "ascii") return MODE_ASCII;
    throw py::value_error("coding must be \"binary\" or \"ascii\", not \"" + text + "\"");
}

// An int that is not a bool, as a long long; TypeError otherwise.
long long ParseInt(py::handle value, const char *name) {
    // Python's bool is a subclass of int, so without the second test True would pass as 1.
    if (!py::isinstance<py::int_>(value) || py::isinstance<py::bool_>(value))
        throw py::type_error(std::string(name) + " must be an int, not " + TypeName(value));
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
    // An int too large for long long is clamped instead of raising OverflowError: 2**70 becomes
    // the largest long long. The callers' range checks then refuse it with ValueError, and
    // max_length takes it as a very large limit.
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

// FORMAT_AUTO passes for decompression alone, because a compressor has to be told which format to
// write. The value is compared as a long long before it is narrowed, so a large int cannot wrap
// round to a valid format.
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
    // The sign is tested before the conversion to unsigned, which would turn -1 into a huge
    // positive number. What passes is at most 67108864, so the narrowing below loses nothing.
    if (v < 0 || !ValidChunkSize(static_cast<unsigned long long>(v)))
        throw py::value_error("chunk_size must be a power of two from 65536 (64 KiB) to 67108864 "
                              "(64 MiB), not " + std::to_string(v));
    return static_cast<uint32_t>(v);
}

// 1 by default, 0 for one per usable core.
uint32_t ParseThreads(py::handle threads) {
    const long long v = ParseInt(threads, "threads");
    if (v < 0 || v > 1024) throw py::value_error("threads must be 0 (one per core) to 1024, not " + std::to_string(v));
    return static_cast<uint32_t>(v);
}

// The fast level: a bool, as the library's QUILLPACK_FAST in the mode.
uint32_t ParseFast(py::handle fast) {
    if (!py::isinstance<py::bool_>(fast)) throw py::type_error("fast must be a bool, not " + TypeName(fast));
    // The result is a flag to be ORed into the mode, so 0 leaves the coding as it is.
    return fast.cast<bool>() ? QUILLPACK_FAST : 0u;
}

// Turns the Python arguments into Settings, throwing at the first one refused. It touches Python
// objects, so it must run with the interpreter lock held.
Settings ParseSettings(py::handle coding, py::handle dictionary, py::handle format, py::handle chunk_size,
                       py::handle threads, py::handle fast) {
    Settings settings;
    settings.mode = ParseCoding(coding) | ParseFast(fast);
    settings.dict_size = ParseDictionary(dictionary);
    settings.format = ParseFormat(format, true);
    settings.chunk_size = ParseChunkSize(chunk_size);
    settings.threads = ParseThreads(threads);
    return settings;
}

// The length is passed explicitly because compressed data may contain zero bytes, which would end
// a C string early.
py::bytes ToBytes(const std::string &s) { return py::bytes(s.data(), s.size()); }
py::bytes ToBytes(const Output &o) {
    return py::bytes(reinterpret_cast<const char *>(o.data()), o.size());
}

// The bytes object is made at the bound and cut to the stream's length, so
// the output is written once, in place.
py::object CompressFunction(py::handle data, py::handle coding, py::handle dictionary, py::handle format,
                            py::handle chunk_size, py::handle threads, py::handle fast) {
    // Settings are parsed before the buffer is taken, so a bad option is reported ahead of a bad
    // data argument.
    const Settings settings = ParseSettings(coding, dictionary, format, chunk_size, threads, fast);
    InputBuffer in(data);
    const size_t bound = CompressBound(in.size(), settings);
    // A bound of 0 means the size does not fit in a size_t. That, or a bound beyond what a bytes
    // object can hold, is raised as MemoryError before anything is allocated.
    if (bound == 0 || bound > static_cast<size_t>(PY_SSIZE_T_MAX)) {
        PyErr_NoMemory();
        throw py::error_already_set();
    }
    // With a null source the contents are left uninitialized. Writing into the object is allowed
    // because no other code has seen it yet.
    PyObject *out = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(bound));
    if (out == nullptr) throw py::error_already_set();
    // Owns the new object while Compress runs, so an exception frees it. The inner scope has
    // retaken the interpreter lock by then.
    py::object result = py::reinterpret_steal<py::object>(out);
    size_t size;
    {
        py::gil_scoped_release unlocked;
        size = Compress(reinterpret_cast<unsigned char *>(PyBytes_AS_STRING(out)), bound, in.data(),
                        in.size(), settings);
    }
    // Ownership is given up first because _PyBytes_Resize may move the object, and on failure
    // frees it and sets the pointer to null. If result still held the old pointer, it would be
    // released a second time.
    PyObject *cut = result.release().ptr();
    if (_PyBytes_Resize(&cut, static_cast<Py_ssize_t>(size)) != 0) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(cut);
}

// Decoded data kept in the bytes object that is returned: each enlargement
// resizes it (with the interpreter lock, which the decoding does not hold),
// so the data is written once and never copied.
class BytesOutput : public Output {
public:
    // Runs with an object still held when decoding threw before Take. The lock is acquired here
    // whether or not the thread already holds it, which pybind11 permits.
    ~BytesOutput() override {
        data_ = nullptr;  // the bytes object's, not malloc's
        if (bytes_ != nullptr) {
            py::gil_scoped_acquire locked;
            Py_DECREF(bytes_);
        }
    }

    // The bytes object cut to the data.  Called with the lock held.
    py::object Take() {
        // No block was ever requested, so there is no data and the result is an empty bytes
        // object.
        if (bytes_ == nullptr) return py::bytes();
        PyObject *bytes = bytes_;
        // Both pointers are cleared before the resize, so the destructor cannot drop a reference
        // that has been handed to the caller or already freed by a failed resize.
        bytes_ = nullptr;
        data_ = nullptr;
        if (_PyBytes_Resize(&bytes, static_cast<Py_ssize_t>(size())) != 0) throw py::error_already_set();
        return py::reinterpret_steal<py::object>(bytes);
    }

protected:
    // Keeps the bytes written so far but may move them, so a pointer from an earlier Room call is
    // stale after this. Resizing in place relies on this class holding the sole reference to the
    // object.
    unsigned char *Resize(size_t capacity) override {
        if (capacity > static_cast<size_t>(PY_SSIZE_T_MAX)) return nullptr;
        py::gil_scoped_acquire locked;
        const auto length = static_cast<Py_ssize_t>(capacity);
        if (bytes_ == nullptr) {
            bytes_ = PyBytes_FromStringAndSize(nullptr, length);
        } else if (_PyBytes_Resize(&bytes_, length) != 0) {
            bytes_ = nullptr;  // freed by the failed resize, and the data with it
        }
        if (bytes_ == nullptr) {
            // Failure is reported through nullptr, which Room turns into std::bad_alloc. A Python
            // error left pending as well would surface later in unrelated code.
            PyErr_Clear();
            return nullptr;
        }
        return reinterpret_cast<unsigned char *>(PyBytes_AS_STRING(bytes_));
    }

private:
    PyObject *bytes_ = nullptr;
};

py::object DecompressFunction(py::handle data, py::handle format, py::handle threads) {
    const int f = ParseFormat(format, false);
    const uint32_t n = ParseThreads(threads);
    InputBuffer in(data);
    // Declared outside the unlocked scope so that it outlives the decoding and Take runs with the
    // lock held. While Decompress runs, each enlargement takes the lock briefly in Resize.
    BytesOutput out;
    {
        py::gil_scoped_release unlocked;
        Decompress(in.data(), in.size(), f, n, &out);
    }
    return out.Take();
}

uint32_t Crc32Function(py::handle data, py::handle value) {
    if (!py::isinstance<py::int_>(value))
        throw py::type_error("value must be an int, not " + TypeName(value));
    // The value is reduced modulo 2**32 instead of being range-checked: -1 becomes 0xFFFFFFFF and
    // 2**32 + 5 becomes 5.
    const auto start = static_cast<uint32_t>(PyLong_AsUnsignedLongLongMask(value.ptr()));
    if (PyErr_Occurred()) throw py::error_already_set();
    InputBuffer in(data);
    // For a short input the checksum costs little next to giving up and retaking the lock, so 4095
    // bytes are done with it held and 4096 without.
    if (in.size() < 4096) return Crc32(in.data(), in.size(), start);
    // Declared after the buffer and so destroyed before it: the lock is held again when the buffer
    // is released.
    py::gil_scoped_release unlocked;
    return Crc32(in.data(), in.size(), start);
}

class Compressor {
public:
    Compressor(py::handle coding, py::handle dictionary, py::handle format, py::handle chunk_size,
               py::handle threads, py::handle fast)
        : encoder_(ParseSettings(coding, dictionary, format, chunk_size, threads, fast)) {}

    py::bytes compress(py::handle data) {
        InputBuffer in(data);
        std::string out;
        bool flushed;
        {
            // The interpreter lock must be released before the mutex is taken. In the other order,
            // a thread finishing its call would wait for the interpreter lock while holding the
            // mutex, and a second thread would wait for the mutex while holding the interpreter
            // lock. Reverse destruction also frees the mutex before the interpreter lock is
            // retaken.
            py::gil_scoped_release unlocked;
            std::lock_guard<std::mutex> lock(mutex_);
            // Copied out under the mutex, so the test after the scope reflects this call and not a
            // flush that another thread makes in between.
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
                // Set before Finish, so the object counts as flushed even if Finish throws. Later
                // calls to compress or flush then raise ValueError and do not touch a
                // half-finished encoder.
                flushed_ = true;
                encoder_.Finish(&out);
            }
        }
        if (flushed) throw py::value_error("Repeated call to flush()");
        return ToBytes(out);
    }

private:
    // Guards encoder_ and flushed_, both of which are used while the interpreter lock is released.
    std::mutex mutex_;
    Encoder encoder_;
    bool flushed_ = false;
};

class Decompressor {
public:
    explicit Decompressor(py::handle format) : decoder_(ParseFormat(format, false)) {}

    py::bytes decompress(py::handle data, py::handle max_length) {
        long long limit = ParseInt(max_length, "max_length");
        // Any negative max_length means no limit. Zero is a real limit: the decoder is handed the
        // input but may give out no data.
        const size_t max_out = limit < 0 ? std::numeric_limits<size_t>::max() : static_cast<size_t>(limit);
        InputBuffer in(data);
        // The plain malloc-style buffer, not BytesOutput, so growing it needs no interpreter lock
        // while the mutex is held. The data is copied once into the returned bytes object.
        Output out;
        std::optional<std::string> error;
        bool at_end = false;
        Decoder::Status status = Decoder::Status::NeedInput;
        {
            py::gil_scoped_release unlocked;
            std::lock_guard<std::mutex> lock(mutex_);
            // A finished stream is checked first, then a remembered error, and the decoder runs
            // when neither applies. Even an empty input after the end raises EOFError.
            if (eof_) {
                at_end = true;
            } else if (error_) {
                // A stream that failed stays failed: every later call repeats the first message
                // without running the decoder again.
                error = error_;
            } else {
                try {
                    status = decoder_.Run(in.data(), in.size(), &out, max_out);
                    eof_ = status == Decoder::Status::End;
                    needs_input_ = status == Decoder::Status::NeedInput;
                } catch (const DataError &e) {
                    // DataError is remembered; other exceptions, such as std::bad_alloc, pass
                    // through and leave the three state fields as they were. The error is carried
                    // out as text and thrown once the locks are settled.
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
        // Data decoded earlier in the same call is dropped with out; the caller gets the exception
        // alone.
        if (error) throw DataError(*error);
        // Reached in one call at most, since later calls stop at eof_. The decoder is therefore no
        // longer running and can be read without the mutex, while making the bytes object needs
        // the interpreter lock held here.
        if (status == Decoder::Status::End) unused_data_ = ToBytes(decoder_.Unused());
        return ToBytes(out);
    }

    // Reads the atomic without the mutex, so a property lookup does not wait for a long decompress
    // in another thread. It may then show the state from before that call.
    bool eof() const { return eof_; }
    bool needs_input() const { return needs_input_; }
    py::bytes unused_data() const { return unused_data_; }

private:
    std::mutex mutex_;
    Decoder decoder_;
    std::atomic<bool> eof_{false};
    // True at the start because nothing has been given yet. It turns false when output is held
    // back by max_length, at the end of the stream and after an error.
    std::atomic<bool> needs_input_{true};
    std::optional<std::string> error_;
    // Touched with the interpreter lock held, unlike the fields above, because it is a Python
    // object.
    py::bytes unused_data_;
};

}  // namespace

// The functions and classes here take their arguments by position and are
// wrapped by quillpack/_api.py, which gives them their Python signatures,
// defaults and documentation.
PYBIND11_MODULE(_quillpack, m) {
    m.doc() = "The compiled core of the quillpack package; use the quillpack module.";
    m.attr("FORMAT_AUTO") = static_cast<int>(FORMAT_AUTO);
    m.attr("FORMAT_CHECKED") = static_cast<int>(FORMAT_CHECKED);
    m.attr("FORMAT_RAW") = static_cast<int>(FORMAT_RAW);
    m.attr("LIBRARY_VERSION") = QUILLPACK_VERSION_STRING;
    m.attr("CHUNK_SIZE_DEFAULT") = DefaultChunkSize();

    // Static so that the translator below, which can capture nothing, can still reach it for as
    // long as the module is in use.
    static py::exception<DataError> error(m, "QuillpackError", PyExc_Exception);
    error.doc() = "Raised for malformed compressed data; the message names the fault.";
    // Anything other than a DataError is rethrown out of the handler, and pybind11 then offers it
    // to the other translators. That is how std::invalid_argument still becomes ValueError and
    // std::bad_alloc MemoryError.
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p) std::rethrow_exception(p);
        } catch (const DataError &e) {
            PyErr_SetString(error.ptr(), e.what());
        }
    });

    m.def("compress", &CompressFunction);
    m.def("decompress", &DecompressFunction);
    m.def("crc32", &Crc32Function);

    m.attr("_TRUNCATED_TEXT") = quillpack_result_text(QUILLPACK_TRUNCATED);
    m.attr("_STREAM_START_SIZE") = StreamStartSize();
    m.def("_begins_stream", [](py::handle data, py::handle format) {
        const int f = ParseFormat(format, false);
        InputBuffer in(data);
        return BeginsStream(in.data(), in.size(), f);
    });
    // Returns (status, skip), with status -1, 0 or 1 as in MemberAfterStatus. For example, (1, 3)
    // says that three zero bytes are to be dropped and a new member begins after them.
    m.def("_member_after", [](py::handle data, bool ended, py::handle format, bool padding) {
        const int f = ParseFormat(format, false);
        InputBuffer in(data);
        size_t skip = 0;
        const int status = MemberAfter(in.data(), in.size(), ended, f, padding, &skip);
        return py::make_tuple(status, skip);
    });

    // The container's structure, read by the library's own checks, for the
    // file reader's index of chunks (quillpack/_chunks.py).
    m.def("_frame_chunk_size", [](py::handle head) {
        InputBuffer in(head);
        QuillpackContainerHeader header;
        const uint32_t r = quillpack_container_read_header(in.data(), in.size(), &header);
        if (r != QUILLPACK_OK) throw DataError(quillpack_result_text(r));
        return header.chunk_size;
    });
    // Returns (is_end_mark, stored_size). The chunk size is an argument because a chunk's head is
    // checked against the size its frame declared, which _frame_chunk_size reads.
    m.def("_chunk_head", [](py::handle head, uint32_t chunk_size) {
        InputBuffer in(head);
        uint32_t type = 0, stored_size = 0;
        const uint32_t r = quillpack_container_read_chunk_header(in.data(), in.size(), chunk_size, &type,
                                                                 &stored_size);
        if (r != QUILLPACK_OK) throw DataError(quillpack_result_text(r));
        return py::make_tuple(type == QUILLPACK_CONTAINER_END_MARK, stored_size);
    });
    m.def("_frame_trailer", [](py::handle tail) {
        InputBuffer in(tail);
        uint64_t total_size = 0;
        uint32_t total_crc = 0;
        const uint32_t r = quillpack_container_read_trailer(in.data(), in.size(), &total_size, &total_crc);
        if (r != QUILLPACK_OK) throw DataError(quillpack_result_text(r));
        return py::make_tuple(total_size, total_crc);
    });
    // Goes through ParseThreads first, so 1025 raises ValueError here just as it does for compress
    // and decompress.
    m.def("_thread_count", [](py::handle threads) { return quillpack_parallel_threads(ParseThreads(threads)); });
    m.attr("_FRAME_HEADER_SIZE") = QUILLPACK_CONTAINER_HEADER_SIZE;
    m.attr("_CHUNK_HEAD_SIZE") = QUILLPACK_CONTAINER_CHUNK_HEADER_SIZE;
    m.attr("_CHUNK_OVERHEAD") = QUILLPACK_CONTAINER_CHUNK_OVERHEAD;
    m.attr("_TRAILER_SIZE") = QUILLPACK_CONTAINER_TRAILER_SIZE;
    m.attr("_CHUNK_SIZE_MISMATCH_TEXT") = quillpack_result_text(QUILLPACK_CHUNK_SIZE_MISMATCH);
    m.attr("_TOTAL_SIZE_MISMATCH_TEXT") = quillpack_result_text(QUILLPACK_TOTAL_SIZE_MISMATCH);
    m.attr("_TOTAL_CRC_MISMATCH_TEXT") = quillpack_result_text(QUILLPACK_TOTAL_CRC_MISMATCH);

    // The six handles must stay in the order of the constructor's parameters: all have the same
    // type, so a swap would compile and show up as a wrong argument error at run time.
    py::class_<Compressor>(m, "Compressor")
        .def(py::init<py::handle, py::handle, py::handle, py::handle, py::handle, py::handle>())
        .def("compress", &Compressor::compress)
        .def("flush", &Compressor::flush);

    // The three properties are read-only because they report what decompress has recorded; setting
    // them from Python would not change the decoder.
    py::class_<Decompressor>(m, "Decompressor")
        .def(py::init<py::handle>())
        .def("decompress", &Decompressor::decompress)
        .def_property_readonly("eof", &Decompressor::eof)
        .def_property_readonly("unused_data", &Decompressor::unused_data)
        .def_property_readonly("needs_input", &Decompressor::needs_input);
}
