#!/usr/bin/python3
"""Turns the README's checked command blocks into one bash script.

A block is checked when the line "<!-- hub-check -->" stands before it
(blank lines between are fine); the block is the indented code that
follows. The checked blocks run in the README's order in one shell, so a
later block sees what an earlier one set. A command is one line, or several
joined by a trailing "\\", "|", "&&" or "||".

A command's last line may end in a comment that says what it prints:

    # prints "TEXT"                 its output holds TEXT
    # does not print "TEXT"         its output lacks TEXT
    # prints "A", does not print "B" within 30 s
    # prints '"OledSupported": true'    (single quotes: TEXT holds a ")

With "within N s" the command is run again until its output is right (for
up to three times N, at least two minutes: CI machines are slow). Any other
comment is only for the reader. A command that fails, or whose output is not
what its comment says, stops the script with the README line.

    readme_blocks.py README.md > script.sh
"""
import re
import shlex
import sys

MARKER = "<!-- hub-check -->"
CONTINUED = ("\\", "|", "&&", "||")
EXPECT_COMMENT = re.compile(r'\s#\s*((?:prints|does not print)\s+["\'].*)$')
CLAUSE = re.compile(r'(prints|does not print)\s+(?:"([^"]*)"|\'([^\']*)\')')
WITHIN = re.compile(r"\bwithin\s+(\d+)\s*s\b")

PRELUDE = r'''# Made by readme_blocks.py from the README: its checked command blocks.
# As in the reader's interactive shell: no pipefail.
set -eE
__at=0
trap 'echo "README line $__at: the command failed (status $?)" >&2; exit 1' ERR

# __check <line> <seconds> (prints|not <text>)... with the command on input.
__check() {
  local line="$1" seconds="$2" cmd out status deadline kind text ok
  shift 2
  cmd="$(cat)"
  deadline=$((SECONDS + seconds))
  while :; do
    out="$(trap - ERR; set +eE; eval "$cmd" 2>&1)" && status=0 || status=$?
    ok=$((status == 0))
    local args=("$@") i
    for ((i = 0; i < ${#args[@]}; i += 2)); do
      kind="${args[$i]}"
      text="${args[$((i + 1))]}"
      if [ "$kind" = prints ]; then
        [[ "$out" == *"$text"* ]] || ok=0
      else
        [[ "$out" != *"$text"* ]] || ok=0
      fi
    done
    if [ "$ok" = 1 ]; then
      printf '%s\n' "$out"
      return 0
    fi
    [ "$SECONDS" -lt "$deadline" ] || break
    sleep 1
  done
  echo "README line $line: status $status, and the output is not what the README says:" >&2
  printf '%s\n' "$out" | tail -n 40 >&2
  echo "(expected: $*)" >&2
  exit 1
}
'''


def blocks(lines):
    """(README line number, text) of each line of every checked block."""
    armed = False
    i = 0
    while i < len(lines):
        line = lines[i]
        if line.strip() == MARKER:
            armed = True
            i += 1
            continue
        if armed and line.startswith("    "):
            block = []
            while i < len(lines) and (lines[i].startswith("    ") or not lines[i].strip()):
                block.append((i + 1, lines[i][4:]))
                i += 1
            while block and not block[-1][1].strip():
                block.pop()
            yield block
            armed = False
            continue
        if armed and line.strip():
            raise SystemExit(f"README line {i + 1}: {MARKER} is not followed by an indented block")
        i += 1
    if armed:
        raise SystemExit(f"{MARKER} at the end of the README has no block")


def commands(block):
    """(first line number, last line number, lines) of each command."""
    current = []
    for number, text in block:
        if not current and not text.strip():
            continue
        current.append((number, text))
        code = EXPECT_COMMENT.split(text)[0].rstrip()
        if not code.endswith(CONTINUED):
            yield current
            current = []
    if current:
        yield current


def script(readme):
    out = [PRELUDE]
    count = 0
    for block in blocks(readme.splitlines()):
        for command in commands(block):
            first = command[0][0]
            text = "\n".join(line for _, line in command)
            match = EXPECT_COMMENT.search(command[-1][1])
            out.append(f"__at={first}")
            out.append(f"echo {shlex.quote(f'### README line {first}: ' + command[0][1].strip())}")
            if not match:
                out.append(text)
                continue
            comment = match.group(1)
            clauses = CLAUSE.findall(comment)
            within = WITHIN.search(comment)
            seconds = max(3 * int(within.group(1)), 120) if within else 0
            args = " ".join(f"{'prints' if kind == 'prints' else 'not'} {shlex.quote(double or single)}"
                            for kind, double, single in clauses)
            out.append(f"__check {first} {seconds} {args} <<'__README_COMMAND__'")
            out.append(text)
            out.append("__README_COMMAND__")
            count += 1
        out.append("")
    if count == 0:
        raise SystemExit("the README has no checked command with an expected output")
    out.append('echo "### every checked README command did what the README says"')
    return "\n".join(out) + "\n"


def main():
    with open(sys.argv[1], encoding="utf-8") as source:
        sys.stdout.write(script(source.read()))


if __name__ == "__main__":
    main()
