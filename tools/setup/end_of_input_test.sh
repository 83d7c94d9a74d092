#!/usr/bin/env bash
# The end of the input at the administrator's password prompt (the terminal's
# end-of-file) stops tradivo-setup with a message and exit code 1, instead of
# asking again for ever; nothing is laid out.
set -euo pipefail
setup=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$setup" "$work/prog" <<'PY'
import os, pty, select, sys
setup, folder = sys.argv[1], sys.argv[2]
env = dict(os.environ)
env.pop("TRADIVO_ADMIN_PASSWORD", None)
pid, fd = pty.fork()
if pid == 0:
    os.execve(setup, [setup, folder], env)
out = b""
sent = False
while True:
    # Bounded: a program that keeps prompting fills the output, one that
    # hangs sends nothing for 60 s.
    ready, _, _ = select.select([fd], [], [], 60)
    if not ready:
        os.kill(pid, 9)
        sys.exit("tradivo-setup neither stopped nor prompted")
    try:
        chunk = os.read(fd, 4096)
    except OSError:
        break
    if not chunk:
        break
    out += chunk
    if not sent and b"Password" in out:
        os.write(fd, b"\x04")  # end of file, as Ctrl-D
        sent = True
    if len(out) > 100000:
        os.kill(pid, 9)
        sys.exit("tradivo-setup kept prompting after the end of the input")
_, status = os.waitpid(pid, 0)
text = out.decode(errors="replace")
if not sent:
    sys.exit("no password prompt: " + text)
if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 1:
    sys.exit("exit status %r: %s" % (status, text))
if "end of input" not in text:
    sys.exit("no message: " + text)
if text.count("Password") != 1:
    sys.exit("prompted %d times" % text.count("Password"))
PY
[ ! -e "$work/prog/base/tables.sqlite" ] || { echo "laid out without a password" >&2; exit 1; }
echo OK
