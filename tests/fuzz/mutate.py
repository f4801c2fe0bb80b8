#!/usr/bin/env python3
"""Mutation fuzzer of the whole compiler: takes the runnable test programs, changes them token by
token, compiles each with a random option set and sorts the outcome into faults (a signal, a
sanitizer report, an internal error, a hang, assembler or linker text the compiler produced but
the binutils refuse, a success without its output) and fine results (accepted, or stopped with a
numbered error). Every distinct fault is reduced to a small input and written with its options.

Usage: mutate.py --compiler build/sanitize/kqcarm [--count N | --seconds S] [--seed N] [-j N]
                 [--out DIR]
A case is decided by the seed and its number alone, so a run repeats whatever -j is. The exit
status is 1 when a fault was found, 0 otherwise. Standard library only.
"""
import argparse
import concurrent.futures
import os
import random
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
RTL_PROGRAMS = os.path.join(REPO, "tests", "programs", "rtl")
STUB_PROGRAMS = os.path.join(REPO, "tests", "programs", "stub")

# The order matters: longer operators before their prefixes, octal '&777' before '&name'.
TOKEN_RE = re.compile(r"""
    (?P<ws>\s+)
  | (?P<comment>\{[^}]*\}?|\(\*.*?(?:\*\)|\Z)|//[^\n]*)
  | (?P<str>(?:'(?:[^'\n]|'')*'?|\#\$?[0-9A-Za-z]+)+)
  | (?P<num>\$[0-9A-Fa-f]+|%[01]+|&[0-7]+|\d+(?:\.(?!\.)\d*)?(?:[eE][+-]?\d+)?)
  | (?P<id>&?[A-Za-z_][A-Za-z0-9_]*)
  | (?P<op>:=|<=|>=|<>|\.\.|\*\*|><|\+=|-=|\*=|/=|\(\.|\.\)|.)
""", re.S | re.X)

KEYWORDS = """begin end if then else while do for to downto repeat until case of with var const
type procedure function record array set file packed object class nil string goto label program
unit uses interface implementation inherited self result exit break continue try except finally
raise property constructor destructor virtual override operator generic specialize absolute
forward external inline div mod and or xor not shl shr in is as out array""".split()
OPERATORS = """+ - * / div mod and or xor not shl shr = <> < > <= >= := in is as .. ^ @ , ; : .
( ) [ ] ** >< += -=""".split()
NUMBERS = """0 1 -1 2 7 8 31 32 63 64 127 128 255 256 32767 32768 65535 65536 2147483647 2147483648
-2147483648 4294967295 4294967296 9223372036854775807 9223372036854775808 18446744073709551615
18446744073709551616 $FFFFFFFF $7FFFFFFFFFFFFFFF $FFFFFFFFFFFFFFFF 1e308 1e309 1.7e-308 0.0 3.4e38
99999999999999999999999 %1010 &777 1.5""".split()

DIALECTS = ["", "-Mzvk", "-Mobjzvk", "-Mdelphi", "-Mtp", "-Mgpc", "-Mmacpas"]
OPT_LEVELS = ["", "-O-", "-O1", "-O2", "-O3", "-Os"]
CHECKS = ["-Cr", "-Co", "-Ci", "-Ct"]
DEBUG_FORMS = [[], ["-g"], ["-gw"], ["-gs"], ["-gl"], ["-gw", "-gl"]]


def tokenize(text):
    """Splits source text into (kind, text) pairs that join back into the text."""
    return [(m.lastgroup, m.group()) for m in TOKEN_RE.finditer(text)]


def significant(tokens):
    """The indices of tokens a mutation may touch: not blanks or plain comments; directives
    count."""
    return [i for i, (kind, text) in enumerate(tokens)
            if kind != "ws" and not (kind == "comment" and not text.startswith("{$"))]


def nest_deeper(rng, tokens, sig):
    """Wraps a statement (or an expression token) in `depth` begin..end, if..then, repeat..until
    or parentheses."""
    depth = rng.choice([rng.randint(2, 30), rng.randint(2, 30), rng.randint(50, 400)])
    semis = [k for k, i in enumerate(sig) if tokens[i][1] == ";"]
    form = rng.randrange(4)
    if form == 3 or len(semis) < 2:
        i = rng.choice(sig)
        tokens[i] = ("op", "(" * depth + tokens[i][1] + ")" * depth)
        return
    k = rng.randrange(1, len(semis))
    start, stop = sig[semis[k - 1] + 1], sig[semis[k]]
    opener, closer = [("begin ", " end"), ("if True then ", ""), ("repeat ", " until True")][form]
    tokens[start] = ("op", opener * depth + tokens[start][1])
    tokens[stop] = ("op", closer * depth + tokens[stop][1])


def mutate_once(rng, tokens):
    sig = significant(tokens)
    if not sig:
        return
    kind = rng.randrange(8)
    if kind == 0:  # delete a few tokens
        k = rng.randrange(len(sig))
        for i in sig[k:k + rng.randint(1, 4)]:
            tokens[i] = ("ws", " ")
    elif kind == 1:  # duplicate a span
        k = rng.randrange(len(sig))
        span = sig[k:k + rng.randint(1, 8)]
        copy = " " + "".join(t for _, t in tokens[span[0]:span[-1] + 1]) + " "
        tokens[span[-1]] = (tokens[span[-1]][0], tokens[span[-1]][1] + copy)
    elif kind == 2:  # swap two tokens, mostly near each other
        a = rng.randrange(len(sig))
        b = min(len(sig) - 1, a + rng.randint(1, 10)) if rng.random() < 0.7 else rng.randrange(len(sig))
        tokens[sig[a]], tokens[sig[b]] = tokens[sig[b]], tokens[sig[a]]
    elif kind == 3:  # replace an identifier
        ids = [i for i in sig if tokens[i][0] == "id"]
        if ids:
            names = [tokens[i][1] for i in ids]
            tokens[rng.choice(ids)] = ("id", rng.choice(names) if rng.random() < 0.6 else rng.choice(KEYWORDS))
    elif kind == 4:  # replace an operator
        ops = [i for i in sig if tokens[i][0] == "op"]
        if ops:
            tokens[rng.choice(ops)] = ("op", rng.choice(OPERATORS))
    elif kind == 5:  # replace a number
        nums = [i for i in sig if tokens[i][0] == "num"]
        if nums:
            tokens[rng.choice(nums)] = ("num", rng.choice(NUMBERS))
    elif kind == 6:  # truncate
        del tokens[rng.choice(sig):]
    else:
        nest_deeper(rng, tokens, sig)


def corpus():
    """The programs to mutate, in a fixed order: (path, kind)."""
    found = []
    for folder, kind in ((RTL_PROGRAMS, "rtl"), (STUB_PROGRAMS, "stub")):
        for name in sorted(os.listdir(folder)):
            if name.endswith(".pas"):
                found.append((os.path.join(folder, name), kind))
    return found


def program_options(path, kind, system_dir):
    """The options a program needs to compile at all (its .opts file, its first-line OPTIONS,
    the units beside it or the tests' system unit)."""
    if kind == "stub":
        options = ["-n", "-XParm-linux-gnueabi-", "-Fu" + system_dir]
        with open(path, encoding="latin-1") as f:
            first = f.readline()
        if first.startswith("// OPTIONS:"):
            options += first[len("// OPTIONS:"):].split()
        return options
    options = ["-Fu" + os.path.join(RTL_PROGRAMS, "units")]
    opts = path[:-4] + ".opts"
    if os.path.exists(opts):
        with open(opts, encoding="latin-1") as f:
            options += [line.strip() for line in f if line.strip()]
    return options


def random_options(rng, kind):
    options = [o for o in (rng.choice(DIALECTS), rng.choice(OPT_LEVELS)) if o]
    options += [c for c in CHECKS if rng.random() < 0.3]
    options += rng.choice(DEBUG_FORMS)
    # The stub programs link only with the tests' start-up code: they are assembled, not linked.
    if kind == "stub" or rng.random() < 0.5:
        options.append("-s")
    return options


def make_case(seed, number, programs, system_dir):
    rng = random.Random("%d:%d" % (seed, number))
    path, kind = programs[rng.randrange(len(programs))]
    with open(path, encoding="latin-1") as f:
        tokens = tokenize(f.read())
    for _ in range(rng.choice([1, 1, 1, 2, 2, 3])):
        mutate_once(rng, tokens)
    return {
        "number": number,
        "origin": os.path.relpath(path, REPO),
        "name": os.path.basename(path),
        "kind": kind,
        "source": "".join(t for _, t in tokens),
        "options": program_options(path, kind, system_dir) + random_options(rng, kind),
    }


def run_tool(argv, cwd, timeout, env=None):
    """Runs argv in its own process group; kills the group at the time limit. Returns
    (exit code or None on a hang, output)."""
    proc = subprocess.Popen(argv, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, env=env, start_new_session=True)
    try:
        out, _ = proc.communicate(timeout=timeout)
        return proc.returncode, out.decode("latin-1")
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        out, _ = proc.communicate()
        return None, out.decode("latin-1")


def source_path(path):
    """A path in the checkout as it is below its top, whether the build wrote it absolute or
    relative to the build directory."""
    return re.sub(r"^(\.\./)+", "", path.replace(REPO + "/", ""))


def normalize(text):
    """Drops what changes between runs of one fault: paths of the checkout, addresses, numbers."""
    text = re.sub(r"(?<![\w.])(\.\./)+", "", text.replace(REPO + "/", ""))
    text = re.sub(r"/tmp/kqfuzz-[^/\s]+/", "", text)
    text = re.sub(r"0x[0-9a-fA-F]+", "ADDR", text)
    return re.sub(r"\d+", "N", text).strip()


def sanitizer_signature(out):
    m = re.search(r"^(\S+?):\d+:\d+: runtime error: (.*)$", out, re.M)
    if m:
        # The routine rather than the line, which moves with every change of the file.
        frame = re.search(r"^\s+#0 0x[0-9a-f]+ in (.+) \S+:\d+$", out[m.end():], re.M)
        return "ubsan %s %s: %s" % (source_path(m.group(1)), frame.group(1) if frame else "",
                                    normalize(m.group(2)))
    if "ERROR: LeakSanitizer" in out:
        # The first frame of our own code that allocated names the leak.
        for frame in re.finditer(r"^\s+#\d+ 0x[0-9a-f]+ in (.+) (\S+:\d+)$", out, re.M):
            where = source_path(frame.group(2))
            if not where.startswith("/") and "libsanitizer" not in where:
                return "leak " + frame.group(1)
        return "leak"
    m = re.search(r"ERROR: AddressSanitizer: ([\w-]+)", out)
    if m and m.group(1) == "stack-overflow":
        return "asan stack-overflow"
    m = re.search(r"^SUMMARY: \w+: (.*)$", out, re.M)
    if m:
        return "asan " + normalize(m.group(1))
    return "sanitizer"


def as_and_ld_commands(script):
    """The assembler and linker commands of the script -s writes, as argument vectors."""
    commands = []
    with open(script, encoding="latin-1") as f:
        for line in f:
            words = shlex.split(line) if line.startswith("/") else []
            if words and re.search(r"(^|[/-])(as|ld)$", words[0]):
                commands.append(words)
    return commands


def check_binutils(case, tmp, timeout):
    """After a -s build: runs the assembler (and for full programs the linker) on what the
    compiler wrote. Returns a signature when they refuse it."""
    script = os.path.join(tmp, "kqas.sh")
    if not os.path.exists(script):
        return "no script"
    for argv in as_and_ld_commands(script):
        tool = "linker" if argv[0].endswith("ld") else "assembler"
        if tool == "linker" and case["kind"] == "stub":
            continue
        rc, out = run_tool(argv, tmp, timeout)
        if rc != 0:
            return tool_refusal(tool, out)
    return None


def tool_refusal(tool, out):
    """The first complaint of the assembler or linker, without the names of files, sections
    and modules that differ between programs."""
    m = re.search(r"(?:Error|error): (.*)|^\S*ld: (?:\S+: )*(.*)$", out, re.M)
    if not m:
        return tool + ": exit"
    return "%s: %s" % (tool, normalize(re.sub(r"\$[A-Za-z0-9_]+\$", "$M$", m.group(1) or m.group(2))))


def has_inline_asm(case):
    """Inline assembler reaches the assembler as written: a mutated block the assembler or the
    linker refuses is the program's fault."""
    return any(kind == "id" and text.lower() == "asm" for kind, text in tokenize(case["source"]))


def classify(case, compiler, timeout):
    """Compiles the case in a fresh directory. Returns (class, signature, output); class None
    when the result is fine."""
    tmp = tempfile.mkdtemp(prefix="kqfuzz-")
    try:
        source = os.path.join(tmp, case["name"])
        with open(source, "w", encoding="latin-1") as f:
            f.write(case["source"])
        env = dict(os.environ, ASAN_OPTIONS="detect_leaks=1:abort_on_error=1",
                   UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1")
        argv = [compiler, "-FE" + tmp, "-FU" + tmp] + case["options"] + [source]
        rc, out = run_tool(argv, tmp, timeout, env)
        if rc is None:
            return "hang", "hang", out
        if re.search(r"ERROR: (AddressSanitizer|LeakSanitizer)|runtime error: ", out):
            return "sanitizer", sanitizer_signature(out), out
        m = re.search(r"Internal error (\d+)", out)
        if m:
            return "internal", "internal error " + m.group(1), out
        if rc < 0:
            return "crash", "signal " + signal.Signals(-rc).name, out
        if rc not in (0, 1):
            return "crash", "exit %d" % rc, out
        m = re.search(r"Error while (assembling|linking)", out)
        if m and not has_inline_asm(case):
            return "binutils", tool_refusal("assembler" if m.group(1) == "assembling" else "linker",
                                            out), out
        if rc == 0:
            if "-s" in case["options"]:
                refusal = check_binutils(case, tmp, timeout)
                if refusal and not has_inline_asm(case):
                    return "binutils", refusal, out
            elif not os.path.exists(source[:-4]):
                return "no-output", "no program written", out
        return None, None, out
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


def run_case(seed, number, programs, system_dir, compiler, timeout):
    case = make_case(seed, number, programs, system_dir)
    fault, sig, out = classify(case, compiler, timeout)
    return case, fault, sig, out


def reduce_case(case, fault, sig, compiler, timeout, budget_seconds, budget_runs):
    """Deletes chunks of lines, then of tokens, while the same fault with the same signature
    stays. Returns the smallest case and its output."""
    deadline = time.monotonic() + budget_seconds
    runs = [0]
    best_out = [None]
    # A hang costs its whole time limit on each try: give it few tries.
    if fault == "hang":
        budget_runs = min(budget_runs, 12)

    def still_fails(source):
        if runs[0] >= budget_runs or time.monotonic() > deadline:
            return False
        runs[0] += 1
        trial = dict(case, source=source)
        f, s, out = classify(trial, compiler, timeout)
        if (f, s) == (fault, sig):
            best_out[0] = out
            return True
        return False

    def ddmin(units, join):
        chunk = max(1, len(units) // 2)
        while chunk >= 1 and runs[0] < budget_runs and time.monotonic() < deadline:
            i = 0
            removed = False
            while i < len(units):
                trial = units[:i] + units[i + chunk:]
                if trial and still_fails(join(trial)):
                    units = trial
                    removed = True
                else:
                    i += chunk
            if not removed:
                chunk //= 2
        return units

    lines = ddmin(case["source"].splitlines(keepends=True), "".join)
    pieces = [t for _, t in tokenize("".join(lines))]
    # Blanks join two neighbours once what was between them goes, so tokens go with the blank
    # that follows them.
    units = []
    for p in pieces:
        if units and p.isspace():
            units[-1] += p
        else:
            units.append(p)
    units = ddmin(units, lambda u: "".join(p if p[-1:].isspace() else p + " " for p in u))
    source = "".join(p if p[-1:].isspace() else p + " " for p in units)
    if best_out[0] is None or source == case["source"]:
        source, best_out[0] = case["source"], None
    return dict(case, source=source), best_out[0], runs[0]


def slug(text):
    return re.sub(r"[^A-Za-z0-9]+", "-", text).strip("-")[:80] or "fault"


def write_fault(out_dir, case, fault, sig, output, original):
    folder = os.path.join(out_dir, fault, slug(sig))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, case["name"]), "w", encoding="latin-1") as f:
        f.write(case["source"])
    with open(os.path.join(folder, "original.pas.txt"), "w", encoding="latin-1") as f:
        f.write(original)
    with open(os.path.join(folder, "options"), "w") as f:
        f.write("\n".join(case["options"]) + "\n")
    with open(os.path.join(folder, "output.txt"), "w", encoding="latin-1") as f:
        f.write(output or "")
    with open(os.path.join(folder, "README"), "w") as f:
        f.write("class: %s\nsignature: %s\ncase: %d (from %s)\n"
                "run: cd %s && %s $(cat options) %s\n"
                % (fault, sig, case["number"], case["origin"], shlex.quote(folder), "KQCARM",
                   shlex.quote(case["name"])))
    return folder


def known_faults(out_dir):
    """The faults an earlier run wrote into `out_dir`: found again, they are counted but not
    reduced or written again."""
    known = set()
    if not os.path.isdir(out_dir):
        return known
    for fault in os.listdir(out_dir):
        folder = os.path.join(out_dir, fault)
        for name in os.listdir(folder) if os.path.isdir(folder) else []:
            readme = os.path.join(folder, name, "README")
            if os.path.exists(readme):
                with open(readme, encoding="latin-1") as f:
                    fields = dict(line.rstrip("\n").split(": ", 1) for line in f if ": " in line)
                known.add((fields.get("class"), fields.get("signature")))
    return known


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--compiler", required=True)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--count", type=int, default=0, help="compiles to run (0: no limit)")
    parser.add_argument("--seconds", type=float, default=0, help="stop starting cases after this")
    parser.add_argument("--first", type=int, default=0, help="number of the first case")
    parser.add_argument("-j", "--jobs", type=int, default=os.cpu_count() or 1)
    parser.add_argument("--out", default="fuzz-found")
    parser.add_argument("--timeout", type=float, default=60, help="seconds per compile")
    parser.add_argument("--system-dir", help="the tests' system unit (default: beside the compiler)")
    parser.add_argument("--reduce-seconds", type=float, default=240)
    parser.add_argument("--reduce-runs", type=int, default=400)
    parser.add_argument("--no-reduce", action="store_true")
    args = parser.parse_args()
    if not args.count and not args.seconds:
        parser.error("give --count or --seconds")
    compiler = os.path.abspath(args.compiler)
    if not os.access(compiler, os.X_OK):
        parser.error("no compiler at " + compiler)
    system_dir = os.path.abspath(args.system_dir or os.path.join(os.path.dirname(compiler),
                                                                 "tests", "system"))
    programs = corpus()
    started = time.monotonic()
    counts = {}
    faults = {}  # (class, signature) -> folder, once written
    known = known_faults(args.out)
    pending = {}
    number = args.first
    last_note = started

    def more():
        if args.count and number - args.first >= args.count:
            return False
        return not args.seconds or time.monotonic() - started < args.seconds

    with concurrent.futures.ProcessPoolExecutor(max_workers=args.jobs) as pool:
        while True:
            while more() and sum(1 for v in pending.values() if v[0] == "case") < 2 * args.jobs:
                fut = pool.submit(run_case, args.seed, number, programs, system_dir, compiler,
                                  args.timeout)
                pending[fut] = ("case", number)
                number += 1
            if not pending:
                break
            done, _ = concurrent.futures.wait(pending, return_when=concurrent.futures.FIRST_COMPLETED)
            for fut in done:
                what = pending.pop(fut)
                if what[0] == "case":
                    case, fault, sig, out = fut.result()
                    counts[fault or "fine"] = counts.get(fault or "fine", 0) + 1
                    if fault is None:
                        continue
                    seen = (fault, sig) in faults or (fault, sig) in known
                    print("case %d (%s %s): %s: %s%s" % (case["number"], case["origin"],
                                                         " ".join(case["options"]), fault, sig,
                                                         " (again)" if seen else ""),
                          flush=True)
                    if seen:
                        continue
                    faults[(fault, sig)] = None
                    if args.no_reduce:
                        faults[(fault, sig)] = write_fault(args.out, case, fault, sig, out,
                                                           case["source"])
                    else:
                        red = pool.submit(reduce_case, case, fault, sig, compiler, args.timeout,
                                          args.reduce_seconds, args.reduce_runs)
                        pending[red] = ("reduce", case, fault, sig, out)
                else:
                    _, case, fault, sig, out = what
                    small, small_out, runs = fut.result()
                    folder = write_fault(args.out, small, fault, sig, small_out or out,
                                         case["source"])
                    faults[(fault, sig)] = folder
                    print("  reduced in %d runs to %d bytes: %s" % (runs, len(small["source"]),
                                                                   folder), flush=True)
            if time.monotonic() - last_note > 60:
                last_note = time.monotonic()
                print("%d cases, %s" % (number - args.first, counts), flush=True)
    print("%d cases in %.0fs (seed %d, from %d): %s" % (number - args.first,
                                                       time.monotonic() - started, args.seed,
                                                       args.first, counts))
    for (fault, sig), folder in sorted(faults.items()):
        print("FAULT %s: %s -> %s" % (fault, sig, folder))
    if known:
        print("%d faults were known from %s before the run" % (len(known), args.out))
    return 1 if any(kind != "fine" for kind in counts) else 0


if __name__ == "__main__":
    sys.exit(main())
