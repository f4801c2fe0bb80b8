#!/usr/bin/env python3
"""Checks the mutation fuzzer's own judgement with a stand-in compiler that misbehaves on a word
of its input: each kind of fault is told apart from a numbered error, reduced to the word that
causes it, and a run over the real test programs is repeatable. Usage: check_mutate.py"""
import os
import stat
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mutate  # noqa: E402

# The stand-in: looks for a word in the source (the last argument) and acts out one fault.
FAKE = r'''#!%s
import os, signal, sys, time
source = sys.argv[-1]
text = open(source).read()
if "SEGV" in text:
    os.kill(os.getpid(), signal.SIGSEGV)
if "OVERFLOW" in text:
    print("../../nodes/nld.cpp:92:5: runtime error: signed integer overflow: 7 + 1 cannot be "
          "represented in type 'int'")
    print("    #0 0x55f40f9e92b4 in kqc::tloadnode::type_check() ../../nodes/nld.cpp:92")
    sys.exit(1)
if "INTERNAL" in text:
    print("Internal error 2006090")
    sys.exit(1)
if "HANG" in text:
    time.sleep(30)
if "BADASM" in text:
    base = source[:-4]
    open(base + ".s", "w").write("\tnot_an_instruction r0\n")
    open(os.path.join(os.path.dirname(source), "kqas.sh"), "w").write(
        "#!/bin/sh\n/usr/bin/arm-linux-gnueabi-as -o %%s.o %%s.s\n" %% (base, base))
    sys.exit(0)
if "NOEXE" in text:
    sys.exit(0)
if "ERROR" in text:
    print("p.pas(2,3) Error: Illegal expression")
    sys.exit(1)
if "-s" not in sys.argv:
    open(source[:-4], "w").write("")
'''

CASES = [
    ("SEGV", ["-s"], "crash", "signal SIGSEGV"),
    ("OVERFLOW", ["-s"], "sanitizer",
     "ubsan nodes/nld.cpp kqc::tloadnode::type_check(): signed integer overflow: N + N cannot be "
     "represented in type 'int'"),
    ("INTERNAL", ["-s"], "internal", "internal error 2006090"),
    ("HANG", ["-s"], "hang", "hang"),
    ("BADASM", ["-s"], "binutils", "assembler: bad instruction `not_an_instruction rN'"),
    ("NOEXE", [], "no-output", "no program written"),
    ("asm BADASM end", ["-s"], None, None),
    ("ERROR", ["-s"], None, None),
    ("fine", [], None, None),
]


def main():
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        fake = os.path.join(tmp, "fakec")
        with open(fake, "w") as f:
            f.write(FAKE % sys.executable)
        os.chmod(fake, os.stat(fake).st_mode | stat.S_IEXEC)
        for word, options, fault, sig in CASES:
            source = "program p;\nbegin\n  x := 1;\n  %s;\n  y := 2\nend.\n" % word
            case = {"number": 0, "origin": "check", "name": "p.pas", "kind": "rtl",
                    "source": source, "options": options}
            got = mutate.classify(case, fake, timeout=2)[:2]
            if got != (fault, sig):
                failures.append("%s: got %r, expected %r" % (word, got, (fault, sig)))
            elif fault and fault != "hang":
                small, _, _ = mutate.reduce_case(case, fault, sig, fake, 2, 60, 200)
                if small["source"].split() != [word]:
                    failures.append("%s: reduced to %r" % (word, small["source"]))
        # Every program of the corpus splits into tokens that join back into it, and the same
        # seed and number make the same case.
        for path, _ in mutate.corpus():
            with open(path, encoding="latin-1") as f:
                text = f.read()
            if "".join(t for _, t in mutate.tokenize(text)) != text:
                failures.append("tokens of %s do not join back" % path)
        programs = mutate.corpus()
        for number in range(20):
            a = mutate.make_case(5, number, programs, tmp)
            if a != mutate.make_case(5, number, programs, tmp):
                failures.append("case %d differs between two makings" % number)
    for line in failures:
        print(line)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
