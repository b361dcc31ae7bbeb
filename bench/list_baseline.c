/* The least a build from a track list can do, as a plain C program: read the list in one
 * block, split it into lines, then look at the lines drawn at random:
 *   stat    COUNT lines: stat each (a build by count checks that each file exists)
 *   length  COUNT lines: stat, open, read the first 64 KiB and the last 8 KiB, as the length
 *           reader reads an MPEG file with an Info header (a build by time)
 *   size    lines until their files take COUNT bytes: stat each (a build by size)
 *   every   every line of the list: stat each (a build by size whose fit has to look at
 *           every track; COUNT is not used)
 *   tags    COUNT lines: stat, open, read the first 16 KiB and the last 138 bytes, as the tag
 *           reader reads an MP3 file with an ID3v2 tag (a spread by artist)
 * With THREADS, it takes what the build takes: the list read in parts and split on a thread
 * each, and the lines drawn looked at on as many threads. Its memory is the system's ordinary
 * pages, as the build's. With "unique" it also does the two things a build cannot leave out:
 * each path is kept once (a table of four-byte slots that all threads fill, the first of
 * equal lines kept), and the lines are drawn without putting them back (a pool of row
 * numbers); without it, lines are drawn with repeats and none is checked for repeats. Nothing
 * is written, so it is a floor, not an equal.
 * Usage: list_baseline LIST COUNT stat|length|size|every|tags [THREADS [unique]] */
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
static uint32_t* slots; /* line number + 1 in the low 24 bits, 8 bits of its hash above */
static size_t slotCount;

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
static unsigned char* repeat; /* lines that repeat an earlier one */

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
    if (mode == 'l' || mode == 'g') {
        const size_t first = mode == 'l' ? sizeof head : 16384, last = mode == 'l' ? 8192 : 138;
        int file = open(path, O_RDONLY);
        if (file >= 0) {
            if (pread(file, head, first, 0) < 0 ||
                pread(file, head, last,
                      info.st_size > (off_t)last ? info.st_size - (off_t)last : 0) < 0)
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

static uint64_t Hash(const char* p, size_t n) {
    uint64_t h = n * 0x9E3779B97F4A7C15ULL, word;
    for (; n >= 8; n -= 8, p += 8) {
        memcpy(&word, p, 8);
        h = (h ^ word) * 0x9E3779B97F4A7C15ULL;
        h ^= h >> 29;
    }
    word = 0;
    memcpy(&word, p, n);
    h = (h ^ word) * 0xBF58476D1CE4E5B9ULL;
    return h ^ (h >> 31);
}

/* Puts the lines [begin, end) of the part into the table; of equal lines, all but the first
 * are marked as repeats. */
static pthread_barrier_t cleared;

/* A line's length without its line break, from where the next one starts. */
static size_t Length(size_t line) {
    size_t end = line + 1 < lines ? starts[line + 1] : size;
    while (end > starts[line] && (bytes[end - 1] == '\n' || bytes[end - 1] == '\r'))
        --end;
    return end - starts[line];
}

/* A row drawn from the pool of those not drawn yet, which it leaves. */
static size_t Take(uint32_t* pool, size_t* left, uint64_t random) {
    const size_t r = (size_t)(random % *left);
    const uint32_t row = pool[r];
    pool[r] = pool[--*left];
    return row;
}

static void* IndexPart(void* arg) {
    struct Part* part = arg;
    const size_t t = (size_t)(part - parts), share = slotCount / (size_t)threads;
    memset(slots + share * t, 0,
           (t + 1 == (size_t)threads ? slotCount - share * t : share) * sizeof *slots);
    pthread_barrier_wait(&cleared);
    enum { kAhead = 16 };
    uint64_t hashes[kAhead];
    for (size_t line = part->begin; line < part->end; ++line) {
        const size_t at = (line - part->begin) % kAhead;
        if (at == 0) /* the next lines hashed first, their slots fetched meanwhile */
            for (size_t i = 0; i < kAhead && line + i < part->end; ++i) {
                hashes[i] = Hash(bytes + starts[line + i], Length(line + i));
                __builtin_prefetch(&slots[(uint32_t)hashes[i] * (uint64_t)slotCount >> 32]);
            }
        const char* text = bytes + starts[line];
        const size_t length = Length(line);
        const uint64_t hash = hashes[at];
        const uint32_t mine = (uint32_t)(hash >> 56) << 24 | (uint32_t)(line + 1);
        for (size_t slot = (size_t)((uint32_t)hash * (uint64_t)slotCount >> 32);;
             slot = slot + 1 == slotCount ? 0 : slot + 1) {
            uint32_t seen = __atomic_load_n(&slots[slot], __ATOMIC_ACQUIRE);
            if (seen == 0) {
                if (__atomic_compare_exchange_n(&slots[slot], &seen, mine, 0, __ATOMIC_ACQ_REL,
                                                __ATOMIC_ACQUIRE))
                    break;
            }
            if (seen == 0 || (seen >> 24) != (mine >> 24))
                continue;
            const size_t other = (seen & 0xFFFFFF) - 1;
            if (Length(other) != length || memcmp(bytes + starts[other], text, length))
                continue;
            repeat[other < line ? line : other] = 1;
            if (other > line && !__atomic_compare_exchange_n(&slots[slot], &seen, mine, 0,
                                                             __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
                continue;
            break;
        }
    }
    return NULL;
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
                     : strcmp(name, "tags") == 0   ? 'g'
                                                   : 0;
    if (!mode)
        return 2;
    threads = argc > 4 ? atoi(argv[4]) : 1;
    if (threads < 1 || threads > kMostThreads)
        return 2;
    const int unique = argc > 5 && strcmp(argv[5], "unique") == 0;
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
    uint32_t* pool = NULL;
    size_t left = 0;
    if (unique) {
        if (lines >= (1u << 24) - 2)
            return 2;
        slotCount = lines + lines / 2 + 16;
        slots = malloc(slotCount * sizeof *slots);
        repeat = calloc(lines ? lines : 1, 1);
        pthread_barrier_init(&cleared, NULL, (unsigned)threads);
        for (int t = 0; t < threads; ++t)
            parts[t] = (struct Part){
                .begin = lines / (size_t)threads * (size_t)t,
                .end = t + 1 == threads ? lines : lines / (size_t)threads * (size_t)(t + 1)};
        RunParts(IndexPart);
        free(slots);
        size_t kept = 0;
        for (size_t line = 0; line < lines; ++line)
            if (!repeat[line])
                starts[kept++] = starts[line];
        lines = kept;
        free(repeat);
        pool = malloc((lines ? lines : 1) * sizeof *pool);
        for (size_t line = 0; line < lines; ++line)
            pool[line] = (uint32_t)line;
        left = lines;
    }

    uint64_t state = 88172645463325252ULL;
    long found = 0;
    int64_t total = 0;
    size_t* drawn = malloc(sizeof *drawn * kRound);
    if (mode == 's') {
        /* Lines drawn a block at a time until their files take count bytes. */
        while (total < count && lines > 0 && (!unique || left > 0)) {
            size_t n = 0;
            for (; n < (size_t)kBlock * (size_t)threads && n < (size_t)kRound && (!unique || left);
                 ++n) {
                state ^= state << 13, state ^= state >> 7, state ^= state << 17;
                drawn[n] = unique ? Take(pool, &left, state) : state % lines;
            }
            LookTogether(drawn, n, mode, &found, &total);
        }
    } else {
        size_t done = 0;
        size_t wanted = mode == 'e' ? lines : (size_t)count;
        if (unique && wanted > lines)
            wanted = lines;
        while (done < wanted && lines > 0) {
            size_t n = 0;
            for (; n < (size_t)kRound && done + n < wanted; ++n) {
                state ^= state << 13, state ^= state >> 7, state ^= state << 17;
                drawn[n] = mode == 'e' ? done + n
                           : unique    ? Take(pool, &left, state)
                                       : state % lines;
            }
            LookTogether(drawn, n, mode, &found, &total);
            done += n;
        }
    }
    printf("%zu lines, %ld found, %lld bytes\n", lines, found, (long long)total);
    free(drawn);
    free(pool);
    free(starts);
    free(bytes);
    return 0;
}
