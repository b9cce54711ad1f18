#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test, then
# builds again with AddressSanitizer, UndefinedBehaviorSanitizer and leak
# checking and runs the program's tests under them. Needs no display:
# widget tests use Qt's offscreen platform and the end-to-end tests start
# their own X server and window manager. Arguments go to both ctest runs.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
install_missing "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
jobs=$(nproc)

# ctest shows only a failing test's output. Each end-to-end check counts the
# requests it made again because a window manager dropped the first; this
# sums them up from every test's output, and lists those made on the
# program's behalf, so that a passing run shows them too.
summarise_retries() {
    local log=$1/Testing/Temporary/LastTest.log
    [ -f "$log" ] || return 0
    sed -n "s/^requests made again because a window manager dropped them: \([0-9]*\) on the program's behalf, \([0-9]*\) for the test's own windows$/\1 \2/p" "$log" |
        awk -v build="$1" '{ p += $1; t += $2 } END { printf "%s: requests made again because a window manager dropped them: %d on the program'"'"'s behalf, %d for the tests'"'"' own windows\n", build, p, t }'
    grep -E "^  .*: " "$log" | grep -v "(the test's own window)$" | grep -E "\((lets|did not follow)" || true
}

# A failing end-to-end test prints a long log; a reader of the run's end
# (CI shows only its head and tail) needs what each failed check said.
# Prints every unittest failure's report again, its first 60 lines each.
repeat_failures() {
    local log=$1/Testing/Temporary/LastTest.log
    [ -f "$log" ] || return 0
    awk '/^(FAIL|ERROR): / { on = 1; n = 0; print "--- " $0; next }
         /^=+$/ || /^Ran [0-9]+ tests? in/ { on = 0 }
         on && n++ < 60' "$log"
}

# Runs ctest in a build folder, then the summary, whatever ctest's outcome.
run_tests() {
    local build=$1 status=0
    shift
    (cd "$build" && ctest --output-on-failure "$@") || status=$?
    [ "$status" -eq 0 ] || repeat_failures "$build"
    summarise_retries "$build"
    return "$status"
}

cmake -S . -B build-test -DBUILD_TESTING=ON
cmake --build build-test -j"$jobs"
run_tests build-test "$@"

# Packaging is checked above; here only what runs the program's code. Of the
# window managers, kwin (which does not tell a frame before mapping) takes a
# path of its own through the placement code; xfwm4, metacity and mutter take
# openbox's, so they are not run again. The single actions take the paths the
# desktop checks and the storm take here; they look for lost input, which is
# the plain build's to find.
cmake -S . -B build-sanitize -DBUILD_TESTING=ON -DSHOWTIME_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
cmake --build build-sanitize -j"$jobs"
run_tests build-sanitize -E '^(install|deb|hardening|reproducible|icons|e2e-xfwm4|e2e-metacity|e2e-mutter|e2e-actions)$' "$@"
