// SPDX-License-Identifier: MIT
/* Whole-file reads: every read that the gathers of a file make, from its start, in one pass,
 * by the same scans and character rules as the module's gathers (gather_reads.h), each handed
 * to a callback, or all of them at once; and the reset rule of the stats log, for the stores
 * that refuse to reset a file by accident. The tool links it with tavrolin_records; the Python
 * package loads it from the internal library _tavrolin_reads beside it. The module exports
 * none of it. C, so that the tool's C and the package's ctypes reach it as they are. */
#ifndef TAVROLIN_WHOLE_READS_H
#define TAVROLIN_WHOLE_READS_H

#include <stddef.h>
#include <stdint.h>

#if defined(TAVROLIN_BUILDING_READS) && defined(__GNUC__)
#  define TAVROLIN_READS_API __attribute__((visibility("default")))
#else
#  define TAVROLIN_READS_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The most reads of one pass: the last COUNT that a gather can ask for (INT_MAX). */
#define TAVROLIN_MOST_READS 2147483647

/* What a line pass hands on. */
typedef enum TavrolinLineDelivery {
    tavrolin_line_reads = 0,     /* each line read's characters, as stored (zero bytes too) */
    tavrolin_line_gathered = 1,  /* each line read as gatherStuff returns it: up to a zero byte */
    tavrolin_line_records = 2,   /* each stored line whole: the reads of one line joined (a read
                                    of 99 characters goes on in the next), as stored */
} TavrolinLineDelivery;

/* One read (or, with tavrolin_line_records, one line), valid during the callback. */
typedef struct TavrolinRead {
    uint64_t count;  /* its COUNT: the gather of that count returns it (a line: its first read's) */
    uint64_t reads;  /* the reads it is: 1, or a line's reads */
    uint64_t offset; /* its first byte in the file (a number read's: its token's) */
    uint64_t taken;  /* the bytes from offset that it took (a line read's: its line end too) */
    const char* text; /* its characters (a number read's: its token), size bytes, not terminated */
    size_t size;
    float value;     /* a number read's: the token's value */
} TavrolinRead;

/* Called for each read that delivers a line or a number, in order: 1 to go on, 0 to be called
 * no more (the pass still ends as it would, without calls). */
typedef int (*TavrolinEachRead)(void* context, const TavrolinRead* read);

/* Why a pass ended. */
typedef enum TavrolinReadsStop {
    tavrolin_stop_text_ended = 0, /* a read found nothing more: the readable text ended (at
                                     the file's end, or at a 0x1A at end.offset) */
    tavrolin_stop_failed = 1,     /* number reads: a read failed on what it found (end.failed_*) */
    tavrolin_stop_most_reads = 2, /* TAVROLIN_MOST_READS reads were made, all delivered */
    tavrolin_stop_asked = 3,      /* the callback returned 0 */
    tavrolin_stop_no_file = 4,    /* the file could not be opened (end.error): no read */
    tavrolin_stop_no_memory = 5,  /* the tavrolin_all_* results could not be held: incomplete */
} TavrolinReadsStop;

typedef struct TavrolinReadsEnd {
    TavrolinReadsStop stop;
    int error;          /* with tavrolin_stop_no_file: the system's error number */
    uint64_t delivered; /* the reads that delivered (lines read, or numbers) */
    uint64_t offset;    /* where the reads stopped: they took the bytes before it */
    /* Number reads, with tavrolin_stop_failed: the failing read (COUNT delivered + 1), where
     * what it stopped at starts, and the characters of the token it took (0: none). */
    uint64_t failed_offset;
    size_t failed_size;
    /* Number reads: what every gatherStats of a COUNT beyond delivered returns (-1 when no
     * read took a token). */
    float value;
} TavrolinReadsEnd;

/* The line reads of the stuff file at path from its start, up to the first that finds
 * nothing: each that delivers a line (or each line whole) goes to each, which may be null
 * (the reads are only counted, at the speed of a gather). The file is opened as a gather opens
 * it, so a missing file is created, empty: a caller that must not create one checks first. */
TAVROLIN_READS_API void tavrolin_each_line_read(const char* path, TavrolinLineDelivery delivery,
                                                TavrolinEachRead each, void* context, TavrolinReadsEnd* end);

/* The number reads of the stats file at path, as above, up to the first that fails: each
 * that delivers a number goes to each (null: only counted). */
TAVROLIN_READS_API void tavrolin_each_number_read(const char* path, TavrolinEachRead each, void* context,
                                                  TavrolinReadsEnd* end);

/* All that one pass delivers, in blocks from malloc (null where there is nothing). */
typedef struct TavrolinAllReads {
    char* text;       /* line reads: their texts one after another */
    uint64_t* sizes;  /* line reads: each one's size */
    float* values;    /* number reads: each one's value */
    uint64_t count;   /* how many */
    TavrolinReadsEnd end;
} TavrolinAllReads;

TAVROLIN_READS_API void tavrolin_all_line_reads(const char* path, TavrolinLineDelivery delivery,
                                                TavrolinAllReads* all);
TAVROLIN_READS_API void tavrolin_all_number_reads(const char* path, TavrolinAllReads* all);
/* Releases the blocks of all, and empties it. */
TAVROLIN_READS_API void tavrolin_free_all_reads(TavrolinAllReads* all);

/* Whether value is the reset value -1, whose store empties the file. */
TAVROLIN_READS_API int tavrolin_is_reset_value(float value);

/* Whether value (not the reset value) is stored as the text -1, which reads back as the reset
 * value, as no number at all (-1.0000001, -0.99999994). */
TAVROLIN_READS_API int tavrolin_stored_as_reset_value(float value);

#ifdef __cplusplus
}
#endif

#endif
