/* segmix as a library: one note rendered and appended to an output, inside the
 * caller's process, with the same results as the segmix command.
 *
 * An output named OUT is two files: OUT.whd, one 44-byte WAVE header for all
 * that has been appended so far, and OUT.dat, the samples (mono, 16 bits).
 * Joined, header file first, they make one WAVE file.
 *
 * Strings are UTF-8, on Windows too, both ways: the names a program gives,
 * and the lines and messages the library hands back. File names of any
 * script reach the file system through its wide interface. A Windows program that holds names in
 * the ANSI code page converts them first (MultiByteToWideChar with CP_ACP,
 * then WideCharToMultiByte with CP_UTF8).
 *
 * segmix_run, segmix_run_ex and segmix_run_note print their messages on
 * standard output, one line each, as the command prints them, and read the
 * environment variable `samples` for the sample rate of a fresh output (44100
 * when unset or 0). segmix_render and segmix_render_args print nothing: they
 * hand each line to a function of the caller's (or drop it), take the rate
 * from the caller, and say in a segmix_outcome why a run was refused.
 *
 * Threads: runs may go on at the same time on several threads; each run keeps
 * its own state. Runs on the same output take turns: each holds an exclusive
 * lock on OUT.lock (made beside the output, and left there) while it works on
 * the output, and a run that finds it held waits up to 30 s, then returns -1
 * ("output busy"). While runs are going on, the process must not change its
 * environment (setenv, putenv).
 *
 * Linking: with the shared library nothing needs defining. On Windows, a
 * program that links the static library defines SEGMIX_STATIC before including
 * this header (the CMake target segmix::segmix_static does so).
 */
#ifndef SEGMIX_SEGMIX_H
#define SEGMIX_SEGMIX_H

#if defined(_WIN32)
#if defined(SEGMIX_BUILDING_DLL)
#define SEGMIX_API __declspec(dllexport)
#elif defined(SEGMIX_STATIC)
#define SEGMIX_API
#else
#define SEGMIX_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define SEGMIX_API __attribute__((visibility("default")))
#else
#define SEGMIX_API
#endif

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Runs one note from an argument vector as main() gets it: argv[0] (the
 * program's name, never read) and then the parameters
 *   outfile infile offset length p1 p2 p3 v1 v2 v3 v4 ovr p4 p5 v5
 * of which the first six are needed. argc counts argv[0] too.
 * Returns the command's exit status: 0 when the note was appended, -1 when the
 * run was refused (too few parameters, invalid parameters, a source or header
 * file that cannot be used) or a file operation failed; the line printed says
 * which. A run that returns -1 leaves both files of the output as they were.
 * The library runs notes and carries no help: "--help" or "--version" alone
 * is a command line too short to be a note (the usage line, -1); the segmix
 * command answers them itself, and segmix_version() gives the version. */
SEGMIX_API int segmix_run(int argc, const char *const *argv);

/* What a run found out about its note, for a program that reports on many. */
typedef struct segmix_result {
    int status;                /* what segmix_run returns: 0 or -1 */
    int silent;                /* 1 when the source was missing or could not be
                                  loaded, so that the note is silence (a rest) */
    int source_rate;           /* the source's frames per second; 0 when the run
                                  ended before it loaded the source */
    int output_rate;           /* the sample rate in the output's header; 0 when
                                  the run ended before it opened the output */
    long long clipped_samples; /* the note's samples clipped to the 16-bit range */
} segmix_result;

/* segmix_run, filling *result (when not null) with what the run found out.
 * A note whose source_rate differs from its output_rate plays at another
 * speed than its source. Returns the status. */
SEGMIX_API int segmix_run_ex(int argc, const char *const *argv, segmix_result *result);

/* Runs one note with the fifteen parameters in the order above. The first
 * eleven must not be null. A null or empty ovr leaves ovr, p4, p5 and v5
 * unread; otherwise a null or empty p4 leaves p4, p5 and v5 unread (ovr is
 * still read); when both are given, p5 and v5 must not be null either.
 * Returns what segmix_run returns. */
SEGMIX_API int segmix_run_note(const char *outfile, const char *infile, const char *offset,
                               const char *length, const char *p1, const char *p2,
                               const char *p3, const char *v1, const char *v2, const char *v3,
                               const char *v4, const char *ovr, const char *p4, const char *p5,
                               const char *v5);

/* A function of the caller's that gets a run's messages instead of standard
 * output: called once per line, on the thread of the run, with the line
 * without its line end (a NUL-terminated string, valid during the call) and
 * the context given with the function. The lines are UTF-8, the two Japanese
 * messages (codes bad_params and only_16bit) too, and names as given (with
 * control characters escaped, as the command prints them); a caller that
 * needs the bytes the command prints asks segmix_printed_line for them. Runs
 * on several threads call it at once, each on its own thread. */
typedef void (*segmix_message_fn)(void *context, const char *line);

/* What a run that reports came to. The caller sets size to
 * sizeof(segmix_outcome); the library fills the rest. */
typedef struct segmix_outcome {
    size_t size;
    segmix_result result; /* the status and what the run found out, as
                             segmix_run_ex gives them */
    char code[32];        /* why the run was refused: the name of its message
                             ("output_busy", "bad_params", "usage", ...; see the
                             table in docs/messages.md); "" when it was not,
                             or when it ran out of memory */
    char message[1024];   /* that message's line, names in UTF-8, without its
                             line end; cut short at a character's boundary when
                             longer (the message function gets it whole) */
} segmix_outcome;

/* A note as typed values: what the command line's parameters say, as
 * numbers. The caller sets size to sizeof(segmix_note), so that the record
 * can grow: the library refuses a size it does not know. */
typedef struct segmix_note {
    size_t size;
    int params;          /* which parameters count, as the count of the command
                            line's parameters (outfile and infile included)
                            decides: 6 to 10 the short form (offset length p1
                            p2, a rise over p1 and a fall over the last p2),
                            11 the long form (also p3 v1 v2 v3 v4), 12 also
                            ovr, 13 or 14 also p4, 15 also p5 and v5. A
                            parameter that does not count takes its default. */
    const char *outfile; /* UTF-8: the output's base name */
    const char *infile;  /* UTF-8: the source; a missing one gives silence */
    double offset;       /* ms */
    double length;       /* ms, when tempo_form is 0 */
    double p1, p2, p3;   /* ms */
    double v1, v2, v3, v4; /* percent */
    double ovr;          /* ms */
    double p4, p5;       /* ms */
    double v5;           /* percent */
    int tempo_form;      /* 1: the length is ticks 480ths of a beat at tempo
                            beats per minute, plus adjust ms, as the command
                            line's n@tempo+adjust gives it: ((60000 / tempo) *
                            ticks) / 480 + adjust */
    double ticks, tempo, adjust;
    int rate;            /* the sample rate of a new output's header, 0 for
                            44100; from 0 to 1073741823 */
} segmix_note;

/* Runs one note from a record: the same files, lines and status as segmix
 * with the same numbers written as parameters (printed with %.17g, say).
 * Each line goes to message (with context), or nowhere when message is null;
 * nothing is printed and the environment is not read. *outcome (when not
 * null) is filled. A record or outcome whose size or fields this library
 * does not read (a null name, params outside 6 to 15, tempo_form other than
 * 0 or 1) is refused with the code bad_record, changing nothing. Returns 0
 * or -1, as segmix_run. */
SEGMIX_API int segmix_render(const segmix_note *note, segmix_message_fn message, void *context,
                             segmix_outcome *outcome);

/* For segmix_render_args: the rate comes from the environment variable
 * samples, as the command reads it. */
#define SEGMIX_RATE_FROM_ENVIRONMENT (-1)

/* Runs one note from an argument vector as main() gets it, argv[0] first
 * (never read), as segmix_run does (too few parameters refused with the
 * usage line, --help and --version alone among them), its lines going to
 * message as segmix_render's do and *outcome filled. rate is the sample rate
 * of a new output's header (0 for 44100), or SEGMIX_RATE_FROM_ENVIRONMENT.
 * Returns 0 or -1. */
SEGMIX_API int segmix_render_args(int argc, const char *const *argv, int rate, segmix_message_fn message,
                                  void *context, segmix_outcome *outcome);

/* Joins the output OUT (OUT.whd, then OUT.dat) into the WAVE file wavfile, or
 * into OUT itself when wavfile is null, as the segjoin command does: it takes
 * the output's lock, so that it waits for a run going on and never joins a
 * note half committed, and undoes a run that was killed first. The joined
 * file is the header file's first 44 bytes, then the data file, which must
 * hold exactly the bytes the header counts. The file is replaced only once the
 * join is whole (see segmix_join); joins from threads or processes into one
 * file at once each leave it whole. Prints nothing.
 * Returns the number of bytes joined (at most 2147483647); -1 when wavfile
 * cannot be created or written, is empty, or is one of the output's files
 * (its header, data, lock or journal file, by any name or link), which is
 * then left as it was; -2 when the output's files cannot be opened or read or
 * disagree (there is no output, or not a whole one); -3 when the
 * output is busy past the lock's wait (30 s), or a run that was killed on it
 * cannot be undone. */
SEGMIX_API int segmix_join_output(const char *outfile, const char *wavfile);

/* segmix_join_output, with the lines that the segjoin command prints (a
 * journal removed, why the join failed) going to message as segmix_render's
 * do. Returns what segmix_join_output returns. */
SEGMIX_API int segmix_join_output_ex(const char *outfile, const char *wavfile, segmix_message_fn message,
                                     void *context);

/* Starts the output OUT anew, as segmix-batch --fresh does: it takes the
 * output's lock (waiting for a run going on, as a run does), undoes a run that
 * was killed, and removes OUT.whd and OUT.dat, so that the next run on OUT
 * begins a new phrase. A name that is a symbolic link is followed as a shell's
 * > follows it: the file it names goes and the link stays, and the next run
 * makes that file again through the link. A folder at either name is refused,
 * never removed. Prints nothing. Returns 0, or -1 when the output cannot be
 * started anew (an empty name, a folder in the way, a file another program
 * holds, busy past the lock's wait). */
SEGMIX_API int segmix_start_output(const char *outfile);

/* segmix_start_output, with its lines (a journal removed, why it failed)
 * going to message as segmix_render's do, and, when outcome is not null
 * (its size set), why it failed in outcome->code and outcome->message.
 * Returns what segmix_start_output returns. */
SEGMIX_API int segmix_start_output_ex(const char *outfile, segmix_message_fn message, void *context,
                                      segmix_outcome *outcome);

/* Copies the file first and then the file second into output, as they are:
 * two files joined, with no lock taken and nothing undone (segmix_join_output
 * joins an output that runs may be writing). The header file and the data
 * file of an output join so into one WAVE file. Both inputs are
 * opened first; the copy goes to a scratch file of its own beside output
 * (output.<process>-<count>-<random>.tmp) and is renamed over output once it
 * is whole, so output is changed only when the join succeeds, and of joins
 * into one output at once the last to finish wins. Returns the
 * number of bytes copied (at most 2147483647), -1 when output cannot be
 * created or written or is one of the inputs, -2 when an input cannot be
 * opened or read. */
SEGMIX_API int segmix_join(const char *first, const char *second, const char *output);

/* The bytes that the segmix command prints for a line that the library gave
 * (to a message function, or in segmix_outcome.message): the same line,
 * except that the two Japanese messages (bad_params and only_16bit) are the
 * Shift-JIS bytes (code page 932) that the command prints on its standard
 * output. Names stay UTF-8. Writes at most size bytes, its NUL included,
 * into bytes (nothing when size is 0) and returns the length of the whole
 * line without its NUL, as snprintf does: a return of size or more means the
 * line was cut short. */
SEGMIX_API size_t segmix_printed_line(const char *line, char *bytes, size_t size);

/* Whether the note of a run that result describes plays at another speed
 * than its source: the run appended it (status 0), it is not silence, and its
 * source's rate differs from the output's. A source whose header says 0 Hz
 * makes a note of no frames, which plays at no speed. The same rule as the
 * "rate" finding of segmix_findings and of the tools. 1 or 0. */
SEGMIX_API int segmix_wrong_speed(const segmix_result *result);

/* What a listener should know of the phrase that the notes file notes_path
 * (segmix-batch's lines, split as this platform's command lines are) has made
 * in its output: each finding handed to record as one line of JSON, with
 * context, in the order of the notes and within a note in time order, the
 * same records that segmix-view --findings=json prints:
 *   {"line":3,"note":2,"source":"voice.wav","what":"click","from":0.5,
 *    "to":0.5,"detail":"..."}
 * line is the notes file's line, note the note's place in the phrase (the
 * first is 1), from and to seconds of the output; what is one of ignored,
 * typo, rate, cut, click, clipping. Reads the notes, the sources and the
 * output, and changes no file. Returns how many findings there are, or -1
 * when the phrase cannot be read: then *outcome (when not null, its size set
 * as for segmix_render) holds the code and the message that say why. */
SEGMIX_API int segmix_findings(const char *notes_path, segmix_message_fn record, void *context,
                               segmix_outcome *outcome);

/* The library's version, "major.minor.patch", the same as the tools print
 * with --version. */
SEGMIX_API const char *segmix_version(void);

#ifdef __cplusplus
}
#endif

#endif /* SEGMIX_SEGMIX_H */
