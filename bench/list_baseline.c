/* The least a build from a track list can do, as a plain C program: read the list in one
 * block, split it into lines, then for each of COUNT lines drawn at random look the file up
 * (stat) and, with "read", read its first 4 KiB as a length reader at least does. No line is
 * checked for repeats and nothing is written, so it is a floor, not an equal.
 * Usage: list_baseline LIST COUNT stat|read */
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 4)
        return 2;
    const long count = atol(argv[2]);
    const int readHead = strcmp(argv[3], "read") == 0;
    int fd = open(argv[1], O_RDONLY);
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0)
        return 1;
    char* bytes = malloc((size_t)info.st_size + 1);
    size_t size = 0;
    ssize_t got;
    while (size < (size_t)info.st_size &&
           (got = read(fd, bytes + size, (size_t)info.st_size - size)) > 0)
        size += (size_t)got;
    close(fd);

    size_t capacity = 1 << 16, lines = 0;
    size_t* starts = malloc(capacity * sizeof *starts);
    for (char* p = bytes; p < bytes + size;) {
        if (lines == capacity)
            starts = realloc(starts, (capacity *= 2) * sizeof *starts);
        starts[lines++] = (size_t)(p - bytes);
        char* end = memchr(p, '\n', (size_t)(bytes + size - p));
        p = end ? end + 1 : bytes + size;
    }

    uint64_t state = 88172645463325252ULL;
    char path[4096];
    char head[4096];
    long found = 0;
    for (long i = 0; i < count && lines > 0; ++i) {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        const char* line = bytes + starts[state % lines];
        size_t length = strcspn(line, "\r\n");
        if (length >= sizeof path)
            continue;
        memcpy(path, line, length);
        path[length] = 0;
        if (stat(path, &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        ++found;
        if (readHead) {
            int file = open(path, O_RDONLY);
            if (file >= 0) {
                found += read(file, head, sizeof head) > 0;
                close(file);
            }
        }
    }
    printf("%zu lines, %ld found\n", lines, found);
    free(starts);
    free(bytes);
    return 0;
}
