#!/usr/bin/env bash
# Checks that the built program carries the hardening Debian builds its own
# packages with, as devscripts' hardening-check reads it. Two of its verdicts
# depend on more than the flags: it sees stack clash protection only in a
# function with a large frame, and control flow protection only where the C
# library's start files are marked for it too. For those two every object
# of the program's own must name the flag in its debugging information, and
# where this toolchain can mark a whole program, the program must be marked.
set -euo pipefail
program=$1/src/showtime
report=$(hardening-check "$program" || true)
echo "$report"
fail() { echo "hardening: $*"; exit 1; }
verdict() { sed -n "s/^ $1: //p" <<<"$report"; }
for property in "Position Independent Executable" "Stack protected" "Fortify Source functions" \
                "Read-only relocations" "Immediate binding"; do
    [[ "$(verdict "$property")" == yes* ]] || fail "$property: $(verdict "$property")"
done

producers=$(readelf --debug-dump=info "$program" 2>/dev/null | sed -n 's/.*DW_AT_producer.*: \(GNU C++.*\)/\1/p' || true)
[ -n "$producers" ] || fail "the program has no debugging information to read its compiler flags from"
for flag in -fstack-clash-protection -fcf-protection; do
    unflagged=$(grep -cv -e "$flag" <<<"$producers" || true)
    [ "$unflagged" -eq 0 ] || fail "$unflagged of the program's objects were built without $flag"
done

probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
echo 'int main() { return 0; }' > "$probe/main.cpp"
c++ -fcf-protection "$probe/main.cpp" -o "$probe/main"
if readelf -n "$probe/main" | grep -q "x86 feature: IBT, SHSTK"; then
    [[ "$(verdict "Control flow integrity")" == yes* ]] || fail "a program can be marked here, and this one is not"
fi
echo "hardening: ok"
