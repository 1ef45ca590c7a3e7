"""The Python module as a program uses it: phrases rendered through it against
the same phrases through segmix-batch, messages that come back and never
reach standard output, refusals as exceptions, threads on different outputs.

    SEGMIX_BATCH=<segmix-batch> SEGMIX_VOICE=<demo/voice.wav> \\
    PYTHONPATH=<folder of segmix.py and the library> python3 -m unittest segmix_test
"""
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import unittest

import segmix

BATCH = os.environ["SEGMIX_BATCH"]
VOICE = os.environ["SEGMIX_VOICE"]

# A phrase like the demo's, with a rest's gap, as typed values: (offset,
# ticks, p1, p2, p3, v1, v2, v3, v4, ovr, p4, p5, v5), at tempo 160, each
# note 25 ms longer than written.
DEMO = [
    (20, 480, 25, 50, 80, 100, 85, 80, 70, 0, 60, 60, 85),
    (960, 240, 25, 35, 40, 90, 80, 75, 65, 25, 40, 30, 80),
    (1920, 240, 25, 35, 40, 90, 80, 75, 65, 25, 40, 30, 80),
    (2270, 480, 25, 50, 80, 100, 90, 80, 70, 25, 60, 60, 85),
    (1820, 480, 25, 50, 80, 95, 85, 75, 65, 25, 60, 60, 80),
    (1440, 240, 25, 35, 40, 90, 80, 75, 65, -162.5, 40, 30, 80),
    (1050, 240, 25, 35, 40, 85, 75, 70, 60, 25, 40, 30, 75),
    (470, 480, 25, 50, 80, 95, 85, 75, 60, 25, 60, 60, 80),
]
NAMES = ["p1", "p2", "p3", "v1", "v2", "v3", "v4", "ovr", "p4", "p5", "v5"]


def files(out):
    """The output's two files, None for one that is missing."""
    got = []
    for ext in (".whd", ".dat"):
        try:
            with open(out + ext, "rb") as f:
                got.append(f.read())
        except FileNotFoundError:
            got.append(None)
    return got


def batch_line(words):
    return " ".join("'" + str(w).replace("'", "'\\''") + "'" for w in words) + "\n"


def run_batch(folder, lines, env=None, options=()):
    """segmix-batch over the lines, in folder; its standard output."""
    notes = os.path.join(folder, "notes.txt")
    with open(notes, "w", encoding="utf-8") as f:
        f.writelines(lines)
    done = subprocess.run([BATCH, *options, notes], cwd=folder, capture_output=True, env=env)
    return done.stdout


class Folder(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="segmix-python-")
        shutil.copy(VOICE, os.path.join(self.dir, "voice.wav"))
        self.voice = os.path.join(self.dir, "voice.wav")

    def tearDown(self):
        shutil.rmtree(self.dir)

    def path(self, name):
        return os.path.join(self.dir, name)


def demo_phrase(phrase, voice):
    for offset, ticks, *rest in DEMO:
        phrase.note(voice, offset, ticks=ticks, tempo=160, adjust=25, **dict(zip(NAMES, rest)))


def demo_lines(out, voice):
    return [batch_line([out, voice, offset, "%d@160+25" % ticks] + rest)
            for offset, ticks, *rest in DEMO]


class PhraseTest(Folder):
    def test_phrase_is_byte_identical_to_segmix_batch(self):
        phrase = segmix.Phrase(self.path("typed"))
        demo_phrase(phrase, self.voice)
        printed = run_batch(self.dir, demo_lines(self.path("batch"), self.voice))
        self.assertEqual(files(self.path("typed")), files(self.path("batch")))
        messages = "".join(m + "\n" for r in phrase.results for m in r.messages)
        self.assertEqual(messages.encode(), printed)
        self.assertEqual(phrase.join(self.path("typed.wav")), 44 + len(files(self.path("typed"))[1]))
        self.assertEqual(segmix.join(self.path("batch"), self.path("batch.wav")),
                         os.path.getsize(self.path("typed.wav")))
        with open(self.path("typed.wav"), "rb") as a, open(self.path("batch.wav"), "rb") as b:
            self.assertEqual(a.read(), b.read())

    def test_run_is_byte_identical_to_segmix_batch(self):
        lines = demo_lines(self.path("batch"), self.voice)
        results = []
        for offset, ticks, *rest in DEMO:
            words = [self.path("words"), self.voice, str(offset), "%d@160+25" % ticks]
            results.append(segmix.run(words + [str(x) for x in rest]))
        printed = run_batch(self.dir, lines)
        self.assertEqual(files(self.path("words")), files(self.path("batch")))
        self.assertEqual("".join(m + "\n" for r in results for m in r.messages).encode(), printed)
        self.assertTrue(all(r.status == 0 for r in results))

    def test_the_form_is_the_fewest_parameters_that_hold_those_given(self):
        # Each note typed with some of the parameters, against the command
        # line's words of the form it takes.
        cases = [
            (dict(p1=10, p2=20), 6),
            (dict(p1=10, p2=20, v1=80), 11),
            (dict(p1=10, p2=20, ovr=5), 12),
            (dict(p1=10, p2=20, p4=30), 13),
            (dict(p1=10, p2=20, v5=150), 15),
            (dict(p1=10, p2=20, v1=80, params=14), 14),
        ]
        defaults = dict(p3=0, v1=100, v2=100, v3=0, v4=0, ovr=0, p4=0, p5=0)
        for n, (given, params) in enumerate(cases):
            with self.subTest(given=given):
                typed, words = self.path("typed%d" % n), self.path("words%d" % n)
                segmix.Phrase(typed).note(self.voice, 300, 200, **given)
                values = dict(defaults, **{k: v for k, v in given.items() if k != "params"})
                values.setdefault("v5", values["v2"])
                line = [words, self.voice, 300, 200] + [values[k] for k in NAMES]
                self.assertEqual(segmix.run(line[:params]).status, 0)
                self.assertEqual(files(typed), files(words))
        # A count that leaves out what was given says what it leaves out.
        refused = [
            (dict(v1=50, params=6), "with 6 parameters v1 would not count"),
            (dict(p4=5, v5=80, params=13), "with 13 parameters v5 would not count"),
            (dict(params=5), "with 5 parameters p2 would not count, and segmix takes no "
                             "note from fewer than 6"),
            (dict(p1=10, params=3), "with 3 parameters length, p1, p2 would not count"),
        ]
        for given, message in refused:
            with self.subTest(given=given):
                with self.assertRaisesRegex(ValueError, "^segmix: " + message):
                    segmix.Phrase(self.path("x")).note(self.voice, 0, 100, **given)
        self.assertEqual(files(self.path("x")), [None, None])
        with self.assertRaises(TypeError):
            segmix.Phrase(self.path("x")).note(self.voice, 0)

    def test_fresh_or_appending_as_segmix_batch(self):
        # The same phrase rendered twice over onto one output: started anew
        # (the default) as segmix-batch --fresh starts it, or appended to as
        # segmix-batch appends.
        once = self.path("once")
        demo_phrase(segmix.Phrase(once), self.voice)
        for fresh, options, rounds in ((True, ["--fresh"], 1), (False, [], 2)):
            with self.subTest(fresh=fresh):
                typed, batch = self.path("typed%d" % fresh), self.path("batch%d" % fresh)
                for _ in range(2):
                    demo_phrase(segmix.Phrase(typed, fresh=fresh), self.voice)
                    run_batch(self.dir, demo_lines(batch, self.voice), options=options)
                self.assertEqual(files(typed), files(batch))
                self.assertEqual(len(files(typed)[1]) // rounds, len(files(once)[1]))

    def test_a_fresh_phrase_touches_the_output_at_its_first_note(self):
        out = self.path("out")
        demo_phrase(segmix.Phrase(out), self.voice)
        before = files(out)
        demo_phrase(segmix.Phrase(out), self.voice)  # fresh by default
        self.assertEqual(files(out), before)
        # No note: nothing started anew, the output joined as it stands.
        self.assertEqual(segmix.Phrase(out).join(self.path("out.wav")), 44 + len(before[1]))
        self.assertEqual(files(out), before)
        # A note the module refuses before it runs starts nothing either.
        with self.assertRaises(TypeError):
            segmix.Phrase(out).note(self.voice, 0)
        self.assertEqual(files(out), before)
        # A folder at an output's name is refused, never removed.
        os.mkdir(self.path("dir.dat"))
        with self.assertRaises(segmix.Error) as caught:
            segmix.Phrase(self.path("dir")).note(self.voice, 0, 100)
        self.assertEqual(caught.exception.code, "not_regular")
        self.assertEqual(str(caught.exception), "not a regular file: " + self.path("dir.dat"))
        self.assertTrue(os.path.isdir(self.path("dir.dat")))

    def test_numbers_are_written_by_their_value(self):
        # Each number as a parameter against the text a C caller's %.17g
        # writes for it: a number type whose repr is not a number (as other
        # libraries' are) counts by its value.
        class Tagged(float):
            def __repr__(self):
                return "Tagged(%s)" % float.__repr__(self)

        class Count(int):
            def __repr__(self):
                return "Count(%d)" % int(self)

        cases = [(Tagged(80.0), "80"), (Count(120), "120"), (0.1 + 0.2, "0.30000000000000004"),
                 (Tagged(12.5e-1), "1.25")]
        for n, (number, text) in enumerate(cases):
            with self.subTest(number=number):
                value, words = self.path("value%d" % n), self.path("words%d" % n)
                for out, length in ((value, number), (words, text)):
                    segmix.run([out, self.voice, 20, length, 5, 5], rate=0)
                self.assertEqual(files(value), files(words))
        with self.assertRaises(TypeError):
            segmix.run([self.path("b"), self.voice, 20, True, 5, 5])

    def test_the_forms_rule_is_the_librarys(self):
        # The module keeps its own copy of which parameters each count reads
        # and what the others stand at; the library prints its table.
        table = subprocess.run([os.environ["SEGMIX_PARAM_TABLE"]], capture_output=True,
                               check=True, text=True).stdout.split("\n")
        library = []
        for name, read_from, fallback in (line.split() for line in table if line):
            if name not in ("offset", "length"):
                library.append((name, int(read_from),
                                fallback if fallback in NAMES else float(fallback)))
        self.assertEqual(segmix._PARAMS, library)

    def test_facts_come_back(self):
        phrase = segmix.Phrase(self.path("out"), rate=22050)
        loud = phrase.note(self.voice, 20, 100, 5, 5, 0, 4000, 4000, 4000, 4000)
        self.assertEqual(loud.status, 0)
        self.assertFalse(loud.silent)
        self.assertEqual((loud.source_rate, loud.output_rate), (44100, 22050))
        self.assertTrue(loud.wrong_speed)
        self.assertGreater(loud.clipped_samples, 0)
        self.assertEqual(loud.code, "")
        rest = phrase.note(self.path("missing.wav"), 0, 50)
        self.assertTrue(rest.silent)
        self.assertEqual(rest.clipped_samples, 0)
        with open(self.path("out.whd"), "rb") as f:
            self.assertEqual(struct.unpack_from("<I", f.read(), 24)[0], 22050)



def wave(path, rate, frames=1000, value=1000):
    """A mono 16-bit WAVE file whose header says rate."""
    data = struct.pack("<%dh" % frames, *([value] * frames))
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " +
                struct.pack("<IHHIIHH", 16, 1, 1, rate, rate * 2, 2, 16) +
                b"data" + struct.pack("<I", len(data)) + data)


class FindingsTest(Folder):
    def test_the_library_finds_what_the_tools_find(self):
        """The same records as segmix-view --findings=json, and the rate
        rule that segmix-batch's summary counts, a source whose header says
        0 Hz included."""
        wave(self.path("a.wav"), 1000)
        wave(self.path("zero.wav"), 0)
        out = self.path("o")
        notes = self.path("n.txt")
        with open(notes, "w", encoding="utf-8") as f:
            f.writelines([batch_line([out, self.path("a.wav"), 0, 100, 1, 1]),
                          batch_line([out, self.path("zero.wav"), 0, 100, 1, 1]),
                          batch_line([out, self.path("a.wav"), 0, "5O", 1, 1, 0, 0]),
                          batch_line([out, self.path("missing.wav"), 0, 50, 1, 1])])
        done = subprocess.run([BATCH, "--fresh", notes], capture_output=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        view = os.path.join(os.path.dirname(BATCH),
                            "segmix-view" + (".exe" if sys.platform == "win32" else ""))
        printed = subprocess.run([view, notes, "--findings=json"], capture_output=True)
        self.assertEqual(printed.returncode, 0, printed.stderr)
        found = segmix.findings(notes)
        self.assertEqual(found, [json.loads(l) for l in printed.stdout.decode("utf-8").splitlines()])
        self.assertEqual(sorted({(f["line"], f["what"]) for f in found}),
                         [(1, "rate"), (3, "ignored"), (3, "rate"), (3, "typo")])
        self.assertIn(b"play at the wrong speed: 2 (lines 1, 3)", done.stderr)
        # And a run's Result says what the summary says.
        runs = [segmix.run([self.path("p"), self.path(name), 0, 100, 1, 1], rate=44100)
                for name in ("a.wav", "zero.wav", "missing.wav")]
        self.assertEqual([r.wrong_speed for r in runs], [True, False, False])

    def test_a_phrase_that_cannot_be_read_raises(self):
        with self.assertRaises(segmix.Error) as e:
            segmix.findings(self.path("none.txt"))
        self.assertEqual(e.exception.code, "notes_unreadable")
        with open(self.path("n.txt"), "w") as f:
            f.write("too few words\n")
        with self.assertRaises(segmix.Error) as e:
            segmix.findings(self.path("n.txt"))
        self.assertEqual(e.exception.code, "view_no_outfile")

class ErrorTest(Folder):
    def test_a_refused_note_raises_with_its_message_and_changes_nothing(self):
        phrase = segmix.Phrase(self.path("out"))
        phrase.note(self.voice, 20, 100)
        before = files(self.path("out"))
        cases = [
            (dict(offset=0, length=100, p1=80, p2=40), "bad_params", "パラメーターが不正です"),
            (dict(offset=0, length=float("nan")), "bad_params", "パラメーターが不正です"),
        ]
        for kwargs, code, message in cases:
            with self.subTest(kwargs=kwargs):
                with self.assertRaises(segmix.Error) as caught:
                    phrase.note(self.voice, **kwargs)
                self.assertEqual(caught.exception.code, code)
                self.assertEqual(str(caught.exception), message)
                self.assertEqual(caught.exception.result.status, -1)
                self.assertEqual(caught.exception.result.messages[-1], message)
                self.assertEqual(files(self.path("out")), before)
        nowhere = os.path.join(self.dir, "no folder", "out")
        with self.assertRaises(segmix.Error) as caught:
            segmix.Phrase(nowhere).note(self.voice, 0, 100)
        self.assertEqual(caught.exception.code, "output_folder")
        self.assertTrue(str(caught.exception).startswith(
            "cannot create files for the output: " + nowhere + ": "), str(caught.exception))

    def test_messages_are_text_and_printed_gives_the_commands_bytes(self):
        voice_folder = os.path.join(self.dir, "\u58f0\u306e", "out")  # 声の: no such folder
        cases = [
            ([self.path("out"), self.voice, 0, 100, 80, 40], "パラメーターが不正です",
             "パラメーターが不正です".encode("cp932")),
            ([voice_folder, self.voice, 0, 100, 0, 0], None, None),
        ]
        for words, message, printed in cases:
            with self.subTest(words=words):
                r = segmix.run(words)
                self.assertEqual(r.status, -1)
                if message is None:  # a name: UTF-8 both ways
                    self.assertIn(voice_folder, r.message)
                    printed = r.message.encode("utf-8")
                else:
                    self.assertEqual(r.message, message)
                self.assertEqual(segmix.printed(r.message), printed)
                self.assertEqual(segmix.printed(r.messages[0]), r.messages[0].encode("ascii"))

    def test_run_returns_refusals(self):
        r = segmix.run([self.path("out"), self.voice, "0"])
        self.assertEqual((r.status, r.code), (-1, "usage"))
        self.assertEqual(r.messages, [r.message])
        self.assertTrue(r.message.startswith("segmix <outfile> <infile>"))
        # The library carries no help: one word is too short to be a note.
        r = segmix.run(["--version"])
        self.assertEqual((r.status, r.code), (-1, "usage"))
        r = segmix.run([self.path("out"), self.voice, 0, 100, 0, 0], rate=-5)
        self.assertEqual((r.status, r.code), (-1, "bad_samples"))

    def test_a_failed_join_raises(self):
        with self.assertRaises(segmix.Error) as caught:
            segmix.join(self.path("none"))
        self.assertEqual(caught.exception.status, -2)
        self.assertTrue(str(caught.exception).startswith("open failed on " + self.path("none.whd")))

    def test_rate_from_the_environment_only_when_asked(self):
        env_before = os.environ.get("samples")
        os.environ["samples"] = "8000"
        try:
            self.assertEqual(segmix.run([self.path("env"), self.voice, 0, 100, 0, 0]).output_rate, 8000)
            self.assertEqual(segmix.run([self.path("given"), self.voice, 0, 100, 0, 0], rate=0).output_rate,
                             44100)
            self.assertEqual(segmix.Phrase(self.path("typed")).note(self.voice, 0, 100).output_rate, 44100)
        finally:
            if env_before is None:
                del os.environ["samples"]
            else:
                os.environ["samples"] = env_before


class QuietTest(Folder):
    def test_nothing_reaches_standard_output(self):
        # A program of its own, whose standard output (the descriptor, which
        # the library would write to) is read here.
        program = """
import sys, segmix
voice, out = sys.argv[1], sys.argv[2]
p = segmix.Phrase(out)
r = p.note(voice, 20, 100, 5, 5)
try:
    p.note(voice, 0, 100, 80, 40)
except segmix.Error as e:
    refused = e.result
helped = segmix.run(["--help"])
too_few = segmix.run([out])
p.join()
sys.stderr.write(repr([r.messages, refused.messages, len(helped.messages), too_few.messages]))
"""
        done = subprocess.run([sys.executable, "-c", program, self.voice, self.path("out")],
                              capture_output=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout, b"")
        messages, refused, helped, too_few = eval(done.stderr.decode())
        self.assertEqual(messages, ["samples/sec:44100", "infile_size:317556"])
        self.assertEqual(refused, ["samples/sec:44100", "パラメーターが不正です"])
        self.assertEqual(helped, 1)
        self.assertEqual(len(too_few), 1)


class ThreadsTest(Folder):
    def test_threads_on_different_outputs(self):
        # Eight phrases at once, each on its own output, against segmix-batch.
        errors = []

        def render(n):
            try:
                demo_phrase(segmix.Phrase(self.path("thread%d" % n)), self.voice)
            except Exception as e:  # reported after the join
                errors.append(e)

        threads = [threading.Thread(target=render, args=(n,)) for n in range(8)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(errors, [])
        run_batch(self.dir, demo_lines(self.path("batch"), self.voice))
        expected = files(self.path("batch"))
        for n in range(8):
            self.assertEqual(files(self.path("thread%d" % n)), expected)

    def test_threads_joining_one_output_into_one_file(self):
        # Every join returns the whole length, and the file read right after
        # any of them is the whole join: no join takes another's scratch file.
        out, wav = self.path("out"), self.path("joined.wav")
        data = bytes((i * 131 + i // 977) & 0xff for i in range(1 << 20))
        with open(out + ".whd", "wb") as f:
            f.write(b"RIFF" + struct.pack("<I", len(data) + 36) + b"WAVEfmt " +
                    struct.pack("<IHHIIHH", 16, 1, 1, 44100, 88200, 2, 16) +
                    b"data" + struct.pack("<I", len(data)))
        with open(out + ".dat", "wb") as f:
            f.write(data)
        with open(out + ".whd", "rb") as f:
            joined = f.read() + data
        wrong = []

        def join():
            for _ in range(15):
                try:
                    n = segmix.join(out, wav)
                    with open(wav, "rb") as f:
                        if n != len(joined) or f.read() != joined:
                            wrong.append("not whole after a join that returned %d" % n)
                except segmix.Error as e:
                    wrong.append(str(e))

        threads = [threading.Thread(target=join) for _ in range(4)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(wrong, [])
        self.assertEqual([n for n in os.listdir(self.dir) if n.endswith(".tmp")], [])


if __name__ == "__main__":
    unittest.main()
