#!/bin/sh
# Stand-in assembler for the driver tests. It appends its arguments, one a line and a "--" line
# after them, to args.log beside itself, exits with the number in the file exit_code beside
# itself (0 when there is none) and, when that is 0, writes the object file named after -o.
here=$(dirname "$0")
for a in "$@"; do printf '%s\n' "$a"; done >> "$here/args.log"
echo "--" >> "$here/args.log"
code=0
[ -f "$here/exit_code" ] && code=$(cat "$here/exit_code")
if [ "$code" = 0 ]; then
    prev=
    obj=
    for a in "$@"; do
        [ "$prev" = "-o" ] && obj=$a
        prev=$a
    done
    [ -n "$obj" ] && echo "fake object" > "$obj"
fi
exit "$code"
