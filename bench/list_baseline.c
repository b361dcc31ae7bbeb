/* The least a build from a track list can do, as a plain C program: read the list in one
 * block, split it into lines, then look at the lines drawn at random:
 *   stat    COUNT lines: stat each (a build by count checks that each file exists)
 *   length  COUNT lines: stat, open, read the first 64 KiB and the last 8 KiB, as the length
 *           reader reads an MPEG file with an Info header (a build by time)
 *   size    lines until their files take COUNT bytes: stat each (a build by size)
 *   every   every line of the list: stat each (a build by size whose fit has to look at
 *           every track; COUNT is not used)
 * With THREADS, it takes what the build takes: the list read in parts and split on a thread
 * each, and the lines drawn looked at on as many threads. Its memory is the system's ordinary
 * pages, as the build's. No line is checked for repeats and nothing is written, so it is a
 * floor, not an equal.
 * Usage: list_baseline LIST COUNT stat|length|size|every [THREADS] */
#include <fcntl.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { kMostThreads = 64, kBlock = 64, kRound = 1 << 16 };

static char* bytes;
static size_t size;
static int fd;
static int threads = 1;

struct Part {
    size_t begin, end; /* bytes read, or lines split: [begin, end) */
    size_t* starts;
    size_t lines, capacity;
    long found;
    int64_t bytes;
    const size_t* drawn; /* lines to look at */
    size_t count;
    int mode;
};
static struct Part parts[kMostThreads];

static void* ReadPart(void* arg) {
    struct Part* part = arg;
    for (size_t at = part->begin; at < part->end;) {
        ssize_t got = pread(fd, bytes + at, part->end - at, (off_t)at);
        if (got <= 0)
            break;
        at += (size_t)got;
    }
    return NULL;
}

/* Where the first line that starts at or after at begins. */
static size_t LineStart(size_t at) {
    if (at == 0)
        return 0;
    char* lf = memchr(bytes + at - 1, '\n', size - (at - 1));
    return lf ? (size_t)(lf + 1 - bytes) : size;
}

static void* SplitPart(void* arg) {
    struct Part* part = arg;
    part->capacity = 1 << 16;
    part->starts = malloc(part->capacity * sizeof *part->starts);
    for (char* p = bytes + part->begin; p < bytes + part->end;) {
        if (part->lines == part->capacity)
            part->starts = realloc(part->starts, (part->capacity *= 2) * sizeof *part->starts);
        part->starts[part->lines++] = (size_t)(p - bytes);
        char* end = memchr(p, '\n', (size_t)(bytes + part->end - p));
        p = end ? end + 1 : bytes + part->end;
    }
    return NULL;
}

static size_t* starts;
static size_t lines;

/* Looks at one line as the mode says; the file's size, -1 when there is no such file. */
static int64_t Look(size_t line, int mode) {
    static __thread char path[4096];
    static __thread char head[65536];
    const char* text = bytes + starts[line];
    size_t length = strcspn(text, "\r\n");
    if (length >= sizeof path)
        return -1;
    memcpy(path, text, length);
    path[length] = 0;
    struct stat info;
    if (stat(path, &info) != 0 || !S_ISREG(info.st_mode))
        return -1;
    if (mode == 'l') {
        int file = open(path, O_RDONLY);
        if (file >= 0) {
            if (pread(file, head, sizeof head, 0) < 0 ||
                pread(file, head, 8192, info.st_size > 8192 ? info.st_size - 8192 : 0) < 0)
                info.st_size = -1;
            close(file);
        }
    }
    return info.st_size;
}

static void* LookPart(void* arg) {
    struct Part* part = arg;
    for (size_t i = 0; i < part->count; ++i) {
        int64_t got = Look(part->drawn[i], part->mode);
        part->found += got >= 0;
        part->bytes += got > 0 ? got : 0;
    }
    return NULL;
}

/* Looks at the lines on the threads, each taking a share. */
static void LookTogether(const size_t* drawn, size_t count, int mode, long* found, int64_t* total) {
    pthread_t ids[kMostThreads];
    size_t share = (count + (size_t)threads - 1) / (size_t)threads;
    for (int t = 0; t < threads; ++t) {
        size_t first = share * (size_t)t < count ? share * (size_t)t : count;
        size_t last = first + share < count ? first + share : count;
        parts[t] = (struct Part){.drawn = drawn + first, .count = last - first, .mode = mode};
        if (t > 0)
            pthread_create(&ids[t], NULL, LookPart, &parts[t]);
    }
    LookPart(&parts[0]);
    for (int t = 0; t < threads; ++t) {
        if (t > 0)
            pthread_join(ids[t], NULL);
        *found += parts[t].found;
        *total += parts[t].bytes;
    }
}

static void RunParts(void* (*work)(void*)) {
    pthread_t ids[kMostThreads];
    for (int t = 1; t < threads; ++t)
        pthread_create(&ids[t], NULL, work, &parts[t]);
    work(&parts[0]);
    for (int t = 1; t < threads; ++t)
        pthread_join(ids[t], NULL);
}

int main(int argc, char** argv) {
    if (argc < 4)
        return 2;
    const long long count = atoll(argv[2]);
    const char* name = argv[3];
    const int mode = strcmp(name, "stat") == 0     ? 't'
                     : strcmp(name, "length") == 0 ? 'l'
                     : strcmp(name, "size") == 0   ? 's'
                     : strcmp(name, "every") == 0  ? 'e'
                                                   : 0;
    if (!mode)
        return 2;
    threads = argc > 4 ? atoi(argv[4]) : 1;
    if (threads < 1 || threads > kMostThreads)
        return 2;
    fd = open(argv[1], O_RDONLY);
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0)
        return 1;
    size = (size_t)info.st_size;
    bytes = malloc(size + 1);
    for (int t = 0; t < threads; ++t)
        parts[t] = (struct Part){
            .begin = size / (size_t)threads * (size_t)t,
            .end = t + 1 == threads ? size : size / (size_t)threads * (size_t)(t + 1)};
    RunParts(ReadPart);
    close(fd);
    for (int t = 0; t < threads; ++t)
        parts[t] = (struct Part){
            .begin = LineStart(size / (size_t)threads * (size_t)t),
            .end = t + 1 == threads ? size : LineStart(size / (size_t)threads * (size_t)(t + 1))};
    RunParts(SplitPart);
    for (int t = 0; t < threads; ++t)
        lines += parts[t].lines;
    starts = malloc((lines ? lines : 1) * sizeof *starts);
    for (int t = 0, at = 0; t < threads; at += (int)parts[t].lines, ++t) {
        memcpy(starts + at, parts[t].starts, parts[t].lines * sizeof *starts);
        free(parts[t].starts);
    }

    uint64_t state = 88172645463325252ULL;
    long found = 0;
    int64_t total = 0;
    size_t* drawn = malloc(sizeof *drawn * kRound);
    if (mode == 's') {
        /* Lines drawn a block at a time until their files take count bytes. */
        while (total < count && lines > 0) {
            size_t n = 0;
            for (; n < (size_t)kBlock * (size_t)threads && n < (size_t)kRound; ++n) {
                state ^= state << 13, state ^= state >> 7, state ^= state << 17;
                drawn[n] = state % lines;
            }
            LookTogether(drawn, n, mode, &found, &total);
        }
    } else {
        size_t done = 0;
        const size_t wanted = mode == 'e' ? lines : (size_t)count;
        while (done < wanted && lines > 0) {
            size_t n = 0;
            for (; n < (size_t)kRound && done + n < wanted; ++n) {
                state ^= state << 13, state ^= state >> 7, state ^= state << 17;
                drawn[n] = mode == 'e' ? done + n : state % lines;
            }
            LookTogether(drawn, n, mode, &found, &total);
            done += n;
        }
    }
    printf("%zu lines, %ld found, %lld bytes\n", lines, found, (long long)total);
    free(drawn);
    free(starts);
    free(bytes);
    return 0;
}
