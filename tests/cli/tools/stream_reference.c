/* Writes to standard output the bare stream that compress_stream makes of
 * standard input on a zero-filled work area, for the cases that compare the
 * tool's --raw output with the library's.
 *
 * usage: stream_reference MODE DICT_SIZE   (MODE 0 binary, 1 ASCII) */
#include <stdio.h>
#include <stdlib.h>

#include "quillpack/compress.h"
#include "quillpack/internal.h"

static uint32_t read_stdin(unsigned char *buffer, uint32_t *size, void *param) {
    (void)param;
    return (uint32_t)fread(buffer, 1, *size, stdin);
}

static uint32_t write_stdout(unsigned char *buffer, uint32_t *size, void *param) {
    if (fwrite(buffer, 1, *size, stdout) != *size) *(int *)param = 1;
    return *size;
}

int main(int argc, char **argv) {
    if (argc != 3) return 2;
    const uint32_t mode = (uint32_t)strtoul(argv[1], NULL, 10);
    const uint32_t dict_size = (uint32_t)strtoul(argv[2], NULL, 10);
    CompressWork *work = calloc(1, COMPRESS_WORK_SIZE);
    int failed = 0;
    if (work == NULL) return 1;
    /* compress_stream keeps its two modes; the fast level has the internal entry. */
    const uint32_t result = (mode & QUILLPACK_FAST ? quillpack_internal_compress_stream : compress_stream)(
        read_stdin, write_stdout, work, &failed, &mode, &dict_size);
    free(work);
    if (fclose(stdout) != 0) failed = 1;
    return result == COMPRESS_OK && !failed && !ferror(stdin) ? 0 : 1;
}
