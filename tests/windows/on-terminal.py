"""Runs a program on a pseudo-terminal of its own and prints what the terminal got, its escape
sequences and carriage returns taken out, in UTF-8 (replacement characters for what is none)."""
import fcntl
import os
import pty
import re
import struct
import sys
import termios

pid, fd = pty.fork()
if pid == 0:
    # Wide enough that the console breaks no line of the test.
    fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 50, 250, 0, 0))
    os.execvp(sys.argv[1], sys.argv[1:])
shown = b""
while True:
    try:
        chunk = os.read(fd, 4096)
    except OSError:  # the program ended and the terminal hung up
        break
    if not chunk:
        break
    shown += chunk
os.waitpid(pid, 0)
shown = re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]|\x1b\][^\x07]*\x07|\r", b"", shown)
sys.stdout.write(shown.decode("utf-8", "replace"))
