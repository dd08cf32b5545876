/*
 * Compresses or decompresses a file with the Quillpack library.
 *
 *   quillpack-example-c c INPUT OUTPUT   compress (text mode, 4096-byte dictionary)
 *   quillpack-example-c d INPUT OUTPUT   decompress
 *
 * OUTPUT must not exist yet; it is removed again when anything fails.
 *
 * The library does no I/O of its own: it pulls the input through read_file
 * and pushes the output through write_file, both of which get the Files
 * record as their opaque parameter.
 */
#include <quillpack/compress.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

struct Files {
    FILE *in;
    FILE *out;
    /* The library cannot see I/O errors, so they are recorded here. */
    int read_failed;
    int write_failed;
};

/* Short reads are fine: the library asks again for the rest.  0 ends the
 * input, so a read error must be remembered separately. */
static uint32_t read_file(unsigned char *buffer, uint32_t *size, void *param) {
    struct Files *files = (struct Files *)param;
    size_t got = fread(buffer, 1, *size, files->in);
    if (got == 0 && ferror(files->in)) files->read_failed = 1;
    return (uint32_t)got;
}

/* The buffer is reused once we return, so the bytes go out now. */
static uint32_t write_file(unsigned char *buffer, uint32_t *size, void *param) {
    struct Files *files = (struct Files *)param;
    if (*size != 0 && fwrite(buffer, 1, *size, files->out) != *size) {
        files->write_failed = 1;
        return 0;
    }
    return *size;
}

int main(int argc, char **argv) {
    struct Files files = {NULL, NULL, 0, 0};
    const char *error = NULL;
    int compress;

    if (argc != 4 || (strcmp(argv[1], "c") != 0 && strcmp(argv[1], "d") != 0)) {
        fprintf(stderr, "Quillpack %s example\nusage: %s c|d INPUT OUTPUT\n",
                QUILLPACK_VERSION_STRING, argv[0]);
        return 2;
    }
    compress = argv[1][0] == 'c';

    files.in = fopen(argv[2], "rb");
    if (files.in == NULL) {
        perror(argv[2]);
        return 1;
    }
    /* "x": create the file or fail, so that the clean-up below only ever
     * removes a file this program made. */
    files.out = fopen(argv[3], "wbx");
    if (files.out == NULL) {
        perror(argv[3]);
        fclose(files.in);
        return 1;
    }

    if (compress) {
        /* Zero-filled, so that the same input always gives the same bytes. */
        CompressWork *work = (CompressWork *)calloc(1, COMPRESS_WORK_SIZE);
        const uint32_t mode = MODE_ASCII, dict_size = 4096;
        if (work == NULL) {
            error = "out of memory";
        } else if (compress_stream(read_file, write_file, work, &files, &mode, &dict_size) !=
                   COMPRESS_OK) {
            error = "settings refused";
        }
        free(work);
    } else {
        QuillpackDecodeWork *work = (QuillpackDecodeWork *)malloc(QUILLPACK_DECODE_WORK_SIZE);
        if (work == NULL) {
            error = "out of memory";
        } else {
            uint32_t result = quillpack_decode_stream(read_file, write_file, work, &files);
            if (result != QUILLPACK_DECODE_OK) error = quillpack_decode_result_text(result);
        }
        free(work);
    }

    fclose(files.in);
    if (fclose(files.out) != 0) files.write_failed = 1;
    /* An I/O error explains any decoding result that follows from it. */
    if (files.read_failed) {
        fprintf(stderr, "%s: read error\n", argv[2]);
    } else if (files.write_failed) {
        fprintf(stderr, "%s: write error\n", argv[3]);
    } else if (error != NULL) {
        fprintf(stderr, "%s: %s\n", argv[2], error);
    } else {
        return 0;
    }
    remove(argv[3]); /* leave no partial output behind */
    return 1;
}
