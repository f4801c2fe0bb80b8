# Run by gdb-multiarch (-batch -x): starts a GBA or NDS emulator on a ROM image with its GDB stub,
# connects, stops at the halt loop, prints the exit code and dumps the output buffer, and ends
# the emulator, which outlives the debugger's kill otherwise.
# Environment: KQC_EMU_KIND (mgba or desmume), KQC_EMU_PROGRAM, KQC_EMU_ROM, KQC_EMU_ELF,
# KQC_EMU_DUMP.
import ctypes
import fcntl
import os
import signal
import socket
import subprocess
import tempfile

import gdb

kind = os.environ["KQC_EMU_KIND"]
rom = os.path.abspath(os.environ["KQC_EMU_ROM"])
if kind == "mgba":
    # mgba's stub has a fixed port: one run at a time on this machine, whichever build runs it.
    port_lock = open(os.path.join(tempfile.gettempdir(), "kqc-mgba-gdb-port.lock"), "w")
    fcntl.flock(port_lock, fcntl.LOCK_EX)
    port = 2345
    arguments = ["-g", rom]
else:
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
    arguments = ["--disable-sound", "--arm9gdb=%d" % port, rom]

environment = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
libc = ctypes.CDLL(None, use_errno=True)


def die_with_debugger():
    # PR_SET_PDEATHSIG: the emulator ends even when this debugger is killed first.
    libc.prctl(1, signal.SIGKILL)


emulator = subprocess.Popen([os.environ["KQC_EMU_PROGRAM"]] + arguments,
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, env=environment,
                            preexec_fn=die_with_debugger)
try:
    gdb.execute("set pagination off")
    gdb.execute("set tcp connect-timeout 15")
    gdb.execute("file " + os.environ["KQC_EMU_ELF"])
    gdb.execute("target remote 127.0.0.1:%d" % port)
    gdb.execute("break zvk_halt_loop")
    gdb.execute("continue")
    gdb.execute('printf "exit=%d\\n", *(int *) &zvk_exit_code')
    gdb.execute("set $start = (char *) &zvk_output_buffer")
    gdb.execute("set $end = $start + *(int *) &zvk_output_length")
    gdb.execute("dump binary memory %s $start $end" % os.environ["KQC_EMU_DUMP"])
finally:
    emulator.kill()
    emulator.wait()
