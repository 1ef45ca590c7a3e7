"""segmix in a Python program: the notes of a phrase rendered into a growing
WAVE output inside this process, through the segmix library (ctypes, nothing
beyond the standard library).

    import segmix

    phrase = segmix.Phrase("phrase")
    phrase.note("voice.wav", 20, ticks=480, tempo=160, adjust=25, p1=25, p2=50)
    phrase.note("voice.wav", 960, ticks=240, tempo=160, adjust=25, p1=25, p2=35, ovr=25)
    phrase.join("phrase.wav")

A Phrase starts its output afresh before its first note (fresh=False appends
to what is there). Nothing is printed: a run's messages come back in its
Result (.messages), and a note that is refused raises segmix.Error with its
message. segmix.run() takes the segmix command's parameters, without the
program's name, for a program that already holds them as words.

The library is the one beside this file (libsegmix.so.0, segmix.dll,
libsegmix.0.dylib), else the one the system finds by its name (the library
path, ldconfig, PATH on Windows); SEGMIX_LIBRARY in the environment names
its file instead.
"""
import ctypes
import numbers
import os
import sys

__all__ = ["Error", "Result", "Phrase", "run", "join", "findings", "version", "printed"]

RATE_FROM_ENVIRONMENT = -1  # SEGMIX_RATE_FROM_ENVIRONMENT


class _Facts(ctypes.Structure):  # segmix_result
    _fields_ = [("status", ctypes.c_int), ("silent", ctypes.c_int),
                ("source_rate", ctypes.c_int), ("output_rate", ctypes.c_int),
                ("clipped_samples", ctypes.c_longlong)]


class _Outcome(ctypes.Structure):  # segmix_outcome
    _fields_ = [("size", ctypes.c_size_t), ("result", _Facts),
                ("code", ctypes.c_char * 32), ("message", ctypes.c_char * 1024)]


class _Note(ctypes.Structure):  # segmix_note
    _fields_ = ([("size", ctypes.c_size_t), ("params", ctypes.c_int),
                 ("outfile", ctypes.c_char_p), ("infile", ctypes.c_char_p)] +
                [(n, ctypes.c_double) for n in
                 ("offset", "length", "p1", "p2", "p3", "v1", "v2", "v3", "v4", "ovr",
                  "p4", "p5", "v5")] +
                [("tempo_form", ctypes.c_int)] +
                [(n, ctypes.c_double) for n in ("ticks", "tempo", "adjust")] +
                [("rate", ctypes.c_int)])


_MESSAGE = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_char_p)


def _library_names():
    if sys.platform == "win32":
        return ["segmix.dll"]
    if sys.platform == "darwin":
        return ["libsegmix.0.dylib", "libsegmix.dylib"]
    return ["libsegmix.so.0", "libsegmix.so"]


def _load():
    named = os.environ.get("SEGMIX_LIBRARY")
    if named:
        return ctypes.CDLL(named)
    here = os.path.dirname(os.path.abspath(__file__))
    for name in _library_names():
        path = os.path.join(here, name)
        if os.path.exists(path):
            return ctypes.CDLL(path)
    for name in _library_names():
        try:
            return ctypes.CDLL(name)
        except OSError:
            pass
    raise ImportError("segmix: the segmix library (%s) is neither beside %s nor on the "
                      "system's library path; set SEGMIX_LIBRARY to its file"
                      % (_library_names()[0], here))


def _bind(lib):
    if not hasattr(lib, "segmix_render"):
        raise ImportError("segmix: the library found (%s) is older than this module"
                          % lib._name)
    message_args = [_MESSAGE, ctypes.c_void_p]
    lib.segmix_render.argtypes = [ctypes.POINTER(_Note)] + message_args + [ctypes.POINTER(_Outcome)]
    lib.segmix_render.restype = ctypes.c_int
    lib.segmix_render_args.argtypes = ([ctypes.c_int, ctypes.POINTER(ctypes.c_char_p), ctypes.c_int] +
                                       message_args + [ctypes.POINTER(_Outcome)])
    lib.segmix_render_args.restype = ctypes.c_int
    lib.segmix_join_output_ex.argtypes = [ctypes.c_char_p, ctypes.c_char_p] + message_args
    lib.segmix_join_output_ex.restype = ctypes.c_int
    lib.segmix_start_output_ex.argtypes = [ctypes.c_char_p] + message_args + [ctypes.POINTER(_Outcome)]
    lib.segmix_start_output_ex.restype = ctypes.c_int
    lib.segmix_version.argtypes = []
    lib.segmix_version.restype = ctypes.c_char_p
    return lib


_lib = _bind(_load())


def version():
    """The library's version, as the tools print it with --version."""
    return _lib.segmix_version().decode("ascii")


def _text(line):
    # The library's lines are UTF-8; a name that is not keeps its bytes.
    return line.decode("utf-8", "surrogateescape")


# The bytes the command prints, for a program that needs them.
_lib.segmix_printed_line.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_size_t]
_lib.segmix_printed_line.restype = ctypes.c_size_t


def printed(line):
    """The bytes that the segmix command prints for a line of a Result's
    messages (or an Error's message): the line in UTF-8, except that the two
    Japanese messages are the Shift-JIS bytes the command prints."""
    raw = line.encode("utf-8", "surrogateescape")
    size = _lib.segmix_printed_line(raw, None, 0) + 1
    buffer = ctypes.create_string_buffer(size)
    _lib.segmix_printed_line(raw, buffer, size)
    return buffer.raw[:size - 1]


def _name(name):
    """A file name as the library takes it: UTF-8 bytes."""
    name = os.fspath(name)
    return name if isinstance(name, bytes) else name.encode("utf-8", "surrogateescape")


def _word(word):
    if isinstance(word, (bytes, str, os.PathLike)):
        return _name(word)
    # A number is written by its value, as the C library's callers write
    # theirs (%.17g reads back as the same double), never by its repr, which
    # for a number type of another library need not be a number at all.
    if isinstance(word, numbers.Real) and not isinstance(word, bool):
        return b"%.17g" % float(word)
    raise TypeError("segmix: a parameter is a string or a number, not %r" % (word,))


def _c_rate(rate):
    if rate is None:
        return RATE_FROM_ENVIRONMENT
    rate = int(rate)
    # Refused by the library as out of range, as the command refuses them;
    # -1 would ask for the environment.
    return -2 if rate < 0 else min(rate, 2**31 - 1)


class _Lines:
    """A message function that keeps the lines it gets, for one call."""

    def __init__(self):
        self.lines = []
        self.function = _MESSAGE(self._put)

    def _put(self, context, line):
        self.lines.append(_text(line))


class Result:
    """What one run came to.

    status           0 when the note was rendered and the output extended, -1 when
                     the run was refused (the output's files are then as they were)
    messages         the lines segmix would have printed, as strings
    silent           the note is silence: its source was missing or unreadable
    source_rate      the source's frames per second (0: the run stopped before)
    output_rate      the sample rate in the output's header (0: the run stopped before)
    clipped_samples  the note's samples clipped to the 16-bit range
    code             why the run was refused: its message's name ("bad_params",
                     "output_busy", ...), "" when it was not
    message          that message's line, "" when there is none
    """

    def __init__(self, status, messages, outcome):
        self.status = status
        self.messages = messages
        facts = outcome.result
        self.silent = bool(facts.silent)
        self.source_rate = facts.source_rate
        self.output_rate = facts.output_rate
        self.clipped_samples = facts.clipped_samples
        self.code = outcome.code.decode("ascii")
        # The outcome holds the line cut short where it is long; the message
        # function got it whole, and it is the run's last.
        self.message = messages[-1] if self.code and messages else _text(outcome.message)

    @property
    def wrong_speed(self):
        """The note was rendered at another rate than its output's: it plays
        at another speed than its source."""
        return _wrong_speed(self)

    def __repr__(self):
        return ("Result(status=%d, silent=%s, source_rate=%d, output_rate=%d, "
                "clipped_samples=%d, code=%r, messages=%r)"
                % (self.status, self.silent, self.source_rate, self.output_rate,
                   self.clipped_samples, self.code, self.messages))


class Error(Exception):
    """A run that was refused or a join that failed, with the message that
    says why (str(error)).

    code     the refused run's message name ("bad_params", ...); "" for a join
    status   -1 for a run; for a join what the library returns: -1 the WAVE file
             cannot be written, -2 there is no output to join, -3 the output is busy
    result   the refused run's Result; None for a join
    """

    def __init__(self, message, code="", status=-1, result=None):
        super().__init__(message)
        self.message = message
        self.code = code
        self.status = status
        self.result = result


def run(params, rate=None):
    """Runs the segmix command's parameters, without the program's name:
    outfile, infile, offset, length, p1, p2, ... as they follow "segmix" on
    its command line (strings, or numbers, written as %.17g writes them), in
    this process: the same files, lines and status as the segmix command,
    printing nothing. rate is the sample rate of a new output's header (0
    for 44100); None reads the environment variable samples, as the command
    does. Returns a Result; a refused run is not an exception here (its
    status is -1)."""
    words = [b"segmix"] + [_word(p) for p in params]
    argv = (ctypes.c_char_p * len(words))(*words)
    lines = _Lines()
    outcome = _Outcome(size=ctypes.sizeof(_Outcome))
    status = _lib.segmix_render_args(len(words), argv, _c_rate(rate), lines.function, None,
                                     ctypes.byref(outcome))
    return Result(status, lines.lines, outcome)


def join(outfile, wavfile=None):
    """Joins the output outfile (outfile.whd and outfile.dat) into the WAVE
    file wavfile, or into outfile itself, as the segjoin command does: waits
    for a run going on, undoes a killed one, and replaces the file only once
    the join is whole. Returns the bytes joined; raises Error when it fails."""
    lines = _Lines()
    joined = _lib.segmix_join_output_ex(_name(outfile), None if wavfile is None else _name(wavfile),
                                        lines.function, None)
    if joined < 0:
        raise Error(lines.lines[-1] if lines.lines else "the join failed (%d)" % joined,
                    status=joined)
    return joined


def _start_afresh(outfile):
    """Starts the output outfile anew, as segmix-batch --fresh does, through
    the library: under the output's lock, a killed run undone first, its
    header and data files removed (a link's file, not the link), so that the
    next note makes a new output. A folder at either name is refused, never
    removed; raises Error with the library's line when it cannot be done."""
    lines, outcome = _Lines(), _Outcome(size=ctypes.sizeof(_Outcome))
    if _lib.segmix_start_output_ex(_name(outfile), lines.function, None, ctypes.byref(outcome)) < 0:
        raise Error(_text(outcome.message), outcome.code.decode("ascii"))



# The parameters the command line's count leaves out, below the fewest that a
# run takes (six).
_POSITIONS = ["outfile", "infile", "offset", "length", "p1", "p2"]


# What a listener should know of a phrase, and of a run's note: the
# library's findings, the same rule everywhere.
_lib.segmix_findings.argtypes = [ctypes.c_char_p, _MESSAGE, ctypes.c_void_p, ctypes.POINTER(_Outcome)]
_lib.segmix_findings.restype = ctypes.c_int
_lib.segmix_wrong_speed.argtypes = [ctypes.POINTER(_Facts)]
_lib.segmix_wrong_speed.restype = ctypes.c_int


def _wrong_speed(result):
    facts = _Facts(status=result.status, silent=int(result.silent),
                   source_rate=result.source_rate, output_rate=result.output_rate)
    return bool(_lib.segmix_wrong_speed(ctypes.byref(facts)))


def findings(notes):
    """The findings of the phrase that the notes file notes (segmix-batch's
    lines) has made, as segmix-view --findings=json prints them: a list of
    dicts with line (in the notes file), note (its place in the phrase, from
    1), source, what (ignored, typo, rate, cut, click, clipping), from and to
    (seconds of the output) and detail. Changes no file; raises Error when
    the phrase cannot be read."""
    import json
    records = _Lines()
    outcome = _Outcome(size=ctypes.sizeof(_Outcome))
    if _lib.segmix_findings(_name(notes), records.function, None, ctypes.byref(outcome)) < 0:
        raise Error(_text(outcome.message), outcome.code.decode("ascii"))
    return [json.loads(r) for r in records.lines]


# The command line's parameters after offset and length, in its order, with
# the argument count (program name included) from which each is read, and its
# default where it is not given (a name: that parameter's value). A copy of
# the library's table (src/render/params.h), held against it by the tests.
_PARAMS = [("p1", 7, 0.0), ("p2", 7, 0.0), ("p3", 12, 0.0), ("v1", 12, 100.0),
           ("v2", 12, 100.0), ("v3", 12, 0.0), ("v4", 12, 0.0), ("ovr", 13, 0.0),
           ("p4", 14, 0.0), ("p5", 16, 0.0), ("v5", 16, "v2")]


class Phrase:
    """The notes of one output, rendered in order into outfile.whd and
    outfile.dat, then joined into a WAVE file. fresh (the default) starts the
    output anew before the first note, as segmix-batch --fresh does, so that
    a program that renders its phrase again makes the same files; with
    fresh=False each note is appended to what is there, as segmix appends.
    rate is the sample rate of the output's header when a note makes it (0
    for 44100); the environment is not read. results holds each note's
    Result."""

    def __init__(self, outfile, rate=0, fresh=True):
        self.outfile = outfile
        self.rate = rate
        self.fresh = fresh
        self.results = []
        self._started = not fresh  # the output was started anew, when it is to be

    def note(self, infile, offset, length=None, p1=None, p2=None, p3=None, v1=None, v2=None,
             v3=None, v4=None, ovr=None, p4=None, p5=None, v5=None, *, ticks=None, tempo=120,
             adjust=0, params=None):
        """Renders one note of infile and appends it, as segmix does with
        these numbers: times in ms, volumes in percent. The length is length
        ms, or (in the tempo form) ticks 480ths of a beat at tempo beats per
        minute plus adjust ms. Which parameters count is the command line's
        form: the fewest parameters that hold every one given (p3, v1 .. v4:
        the long form; ovr; p4; p5 and v5), unless params (6 to 15, as
        segmix counts them) says. Those not given take segmix's defaults.
        The first note of a fresh Phrase starts the output anew first.
        Returns the Result; raises Error when the note is refused, leaving the
        output as it was."""
        if (length is None) == (ticks is None):
            raise TypeError("segmix: give the length either in ms (length) or in ticks")
        given = dict(p1=p1, p2=p2, p3=p3, v1=v1, v2=v2, v3=v3, v4=v4, ovr=ovr, p4=p4, p5=p5, v5=v5)
        needed = max([7] + [argc for name, argc, _ in _PARAMS if given[name] is not None])
        argc = needed if params is None else int(params) + 1
        if argc < 7:
            raise ValueError("segmix: with %d parameters %s would not count, and segmix "
                             "takes no note from fewer than 6 (%s)"
                             % (argc - 1, ", ".join(_POSITIONS[max(argc - 1, 0):]),
                                " ".join(_POSITIONS)))
        if argc < needed:
            raise ValueError("segmix: with %d parameters %s would not count"
                             % (argc - 1, ", ".join(n for n, a, _ in _PARAMS
                                                    if given[n] is not None and a > argc)))
        if not self._started:
            _start_afresh(self.outfile)
            self._started = True
        n = _Note(size=ctypes.sizeof(_Note), params=argc - 1, outfile=_name(self.outfile),
                  infile=_name(infile), offset=offset, rate=_c_rate(self.rate or 0))
        if ticks is None:
            n.length = length
        else:
            n.tempo_form, n.ticks, n.tempo, n.adjust = 1, ticks, tempo, adjust
        for name, _, default in _PARAMS:
            value = given[name]
            if value is None:
                value = getattr(n, default) if isinstance(default, str) else default
            setattr(n, name, value)
        lines = _Lines()
        outcome = _Outcome(size=ctypes.sizeof(_Outcome))
        status = _lib.segmix_render(ctypes.byref(n), lines.function, None, ctypes.byref(outcome))
        result = Result(status, lines.lines, outcome)
        self.results.append(result)
        if status != 0:
            raise Error(result.message, result.code, status, result)
        return result

    def join(self, wavfile=None):
        """Joins the output into wavfile (by default outfile itself), as
        segmix.join does; returns the bytes joined."""
        return join(self.outfile, wavfile)
