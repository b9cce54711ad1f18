#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test, then
# builds again with AddressSanitizer, UndefinedBehaviorSanitizer and leak
# checking and runs the program's tests under them. Needs no display:
# widget tests use Qt's offscreen platform and the end-to-end tests start
# their own X server and window manager. Arguments go to both ctest runs.
#
# ctest runs the tests side by side, a job for each core this process may
# run on (so `taskset -c 0,1 ./scripts/test.sh` runs two at a time); the
# tests' properties keep apart those that share something. The sanitizer
# build is made, at a lower priority, while the first pass's tests run.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
install_missing "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
jobs=$(nproc)

# ctest's own summary of each pass (how many passed, the time, which
# failed) is kept and said again at the very end, after whatever follows it,
# so that the run's last lines are what a reader of its tail needs.
summaries=()
say_summaries() {
    local summary
    for summary in "${summaries[@]}"; do
        [ -f "$summary" ] || continue
        echo "== ctest's summary, $(basename "$(dirname "$summary")") =="
        cat "$summary"
    done
}
trap say_summaries EXIT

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
    rm -f "$build/ctest-summary.txt"
    summaries+=("$build/ctest-summary.txt")
    (cd "$build" && ctest --output-on-failure -j"$jobs" "$@") > >(tee "$build/ctest-output.txt") || status=$?
    # (tee has written it all once ctest's output ends; wait for it)
    wait $!
    sed -n '/^[0-9]*% tests passed, /,$p' "$build/ctest-output.txt" > "$build/ctest-summary.txt"
    # (none when it found no tests, or stopped short: then its last line)
    [ -s "$build/ctest-summary.txt" ] || tail -n 1 "$build/ctest-output.txt" > "$build/ctest-summary.txt"
    [ "$status" -eq 0 ] || repeat_failures "$build"
    summarise_retries "$build"
    return "$status"
}

cmake -S . -B build-test -DBUILD_TESTING=ON
cmake --build build-test -j"$jobs"
cmake -S . -B build-sanitize -DBUILD_TESTING=ON -DSHOWTIME_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
# Made beside the first pass's tests, which mostly wait on the program and
# the window managers; its output is shown once they have run.
nice -n 10 cmake --build build-sanitize -j"$jobs" > build-sanitize/build.log 2>&1 &
sanitize_build=$!
first=0
run_tests build-test "$@" || first=$?
built=0
wait "$sanitize_build" || built=$?
echo "== the sanitizer build =="
cat build-sanitize/build.log
[ "$first" -eq 0 ] || exit "$first"
[ "$built" -eq 0 ] || exit "$built"

# Packaging is checked above; here only what runs the program's code. Of the
# window managers, kwin (which does not tell a frame before mapping) takes a
# path of its own through the placement code; xfwm4, metacity and mutter take
# openbox's, so they are not run again. The single actions take the paths the
# desktop checks and the storm take here; they look for lost input, which is
# the plain build's to find.
run_tests build-sanitize -E '^(install|deb|hardening|reproducible|icons|e2e-xfwm4|e2e-metacity|e2e-mutter|e2e-actions)$' "$@"
