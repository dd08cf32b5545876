/*
 * Compresses or decompresses a file with the Quillpack library.
 *
 *   quillpack-example-c c INPUT OUTPUT   compress (text mode, 4096-byte dictionary)
 *   quillpack-example-c d INPUT OUTPUT   decompress
 *
 * OUTPUT must not exist yet; it is removed again when anything fails.
 *
 * Compressing streams the file through the push compressor: the program
 * reads pieces of its own choosing, hands them in, and writes whatever
 * output comes back, so the file never has to fit in memory.  Decompressing
 * shows the buffer functions: the whole stream is read into memory, a
 * counting decode gives the size of the data, and one call decodes it into
 * a buffer of exactly that size.
 */
#include <quillpack/compress.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const char WRITE_ERROR[] = "write error";

/* Writes all of data or reports failure; stdio may hold bytes back, so the
 * caller must also check fclose. */
static int write_all(FILE *out, const unsigned char *data, size_t size) {
    return size == 0 || fwrite(data, 1, size, out) == size;
}

/* Writes the output that one call placed in buf (up to out) and gives the
 * buffer's whole room back for the next call. */
static int take_output(FILE *file, unsigned char *buf, unsigned char **out, size_t *out_left, size_t room) {
    int ok = write_all(file, buf, (size_t)(*out - buf));
    *out = buf;
    *out_left = room;
    return ok;
}

/* Returns NULL, or a message for the first failure. */
static const char *compress_file(FILE *in_file, FILE *out_file) {
    static unsigned char input[65536], output[16384];
    QuillpackCompressPush *push = (QuillpackCompressPush *)malloc(QUILLPACK_COMPRESS_PUSH_SIZE);
    unsigned char *out = output;
    size_t out_left = sizeof output;
    uint32_t result;

    if (push == NULL) return "out of memory";
    result = quillpack_compress_begin(push, MODE_ASCII, 4096);
    /* Each piece read goes in whole; the output is written whenever the
     * buffer is full, and at the end. */
    while (result == QUILLPACK_OK || result == QUILLPACK_NEED_INPUT) {
        const unsigned char *in = input;
        size_t in_left = fread(input, 1, sizeof input, in_file);
        if (in_left == 0) break;
        do {
            result = quillpack_compress_push(push, &in, &in_left, &out, &out_left);
            if (result == QUILLPACK_OUTPUT_FULL &&
                !take_output(out_file, output, &out, &out_left, sizeof output)) {
                free(push);
                return WRITE_ERROR;
            }
        } while (result == QUILLPACK_OUTPUT_FULL);
    }
    if (ferror(in_file)) {
        free(push);
        return "read error";
    }
    if (result == QUILLPACK_OK || result == QUILLPACK_NEED_INPUT) {
        do {
            result = quillpack_compress_end(push, &out, &out_left);
            if (!take_output(out_file, output, &out, &out_left, sizeof output)) {
                free(push);
                return WRITE_ERROR;
            }
        } while (result == QUILLPACK_OUTPUT_FULL);
    }
    free(push);
    return result == QUILLPACK_OK ? NULL : quillpack_result_text(result);
}

/* Reads the whole file into memory; NULL when out of memory or on a read
 * error (*read_failed tells which). */
static unsigned char *read_whole(FILE *in, size_t *size, int *read_failed) {
    size_t capacity = 65536, got;
    unsigned char *data = (unsigned char *)malloc(capacity);
    *size = 0;
    *read_failed = 0;
    while (data != NULL && (got = fread(data + *size, 1, capacity - *size, in)) > 0) {
        *size += got;
        if (*size == capacity) {
            unsigned char *grown = (unsigned char *)realloc(data, capacity * 2);
            if (grown == NULL) free(data);
            data = grown;
            capacity *= 2;
        }
    }
    if (data != NULL && ferror(in)) {
        free(data);
        data = NULL;
        *read_failed = 1;
    }
    return data;
}

static const char *decompress_file(FILE *in, FILE *out) {
    QuillpackDecodeWork *work = (QuillpackDecodeWork *)malloc(QUILLPACK_DECODE_WORK_SIZE);
    unsigned char *stream = NULL, *data = NULL;
    size_t stream_size = 0, data_size = 0, used = 0;
    int read_failed = 0;
    const char *error = NULL;
    uint32_t result;

    if (work == NULL || (stream = read_whole(in, &stream_size, &read_failed)) == NULL) {
        error = read_failed ? "read error" : "out of memory";
    } else if ((result = quillpack_decompress_buffer(NULL, 0, &data_size, stream, stream_size, &used, work)) !=
               QUILLPACK_OK) {
        /* The counting decode checks the whole stream before anything is
         * written. */
        error = quillpack_result_text(result);
    } else if ((data = (unsigned char *)malloc(data_size ? data_size : 1)) == NULL) {
        error = "out of memory";
    } else if ((result = quillpack_decompress_buffer(data, data_size, &data_size, stream, stream_size, &used,
                                                     work)) != QUILLPACK_OK) {
        error = quillpack_result_text(result);
    } else if (!write_all(out, data, data_size)) {
        error = WRITE_ERROR;
    }
    free(data);
    free(stream);
    free(work);
    return error;
}

int main(int argc, char **argv) {
    FILE *in, *out;
    const char *error;

    if (argc != 4 || (strcmp(argv[1], "c") != 0 && strcmp(argv[1], "d") != 0)) {
        fprintf(stderr, "Quillpack %s example\nusage: %s c|d INPUT OUTPUT\n",
                QUILLPACK_VERSION_STRING, argv[0]);
        return 2;
    }
    /* Built against one library, running with another: the major versions
     * must agree. */
    if (quillpack_version_number() / 10000 != QUILLPACK_VERSION_MAJOR) {
        fprintf(stderr, "%s: built for Quillpack %d, running with %u\n", argv[0], QUILLPACK_VERSION_MAJOR,
                (unsigned)(quillpack_version_number() / 10000));
        return 1;
    }

    in = fopen(argv[2], "rb");
    if (in == NULL) {
        perror(argv[2]);
        return 1;
    }
    /* "x": create the file or fail, so that the clean-up below only ever
     * removes a file this program made. */
    out = fopen(argv[3], "wbx");
    if (out == NULL) {
        perror(argv[3]);
        fclose(in);
        return 1;
    }

    error = argv[1][0] == 'c' ? compress_file(in, out) : decompress_file(in, out);
    fclose(in);
    /* A full disk often shows only here, when stdio writes its last bytes. */
    if (fclose(out) != 0 && error == NULL) error = WRITE_ERROR;
    if (error == NULL) return 0;
    fprintf(stderr, "%s: %s\n", error == WRITE_ERROR ? argv[3] : argv[2], error);
    remove(argv[3]); /* leave no partial output behind */
    return 1;
}
