#!/usr/bin/env bash
# Builds the program a second time, from a copy of the sources in another
# folder with new file times, and checks that the executable and the Debian
# package come out byte for byte as the first build's: packaged as a person
# does, with SOURCE_DATE_EPOCH unset (dates then come from the commit), and
# as Debian's builders do, with it set.
# Arguments: the first build's folder and the source folder it was made from.
set -euo pipefail
build=$(realpath "$1")
source=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The copy holds the same commit and the work tree's changes, each file
# written anew. Its build folder stands where the first one stands
# relative to its sources, as paths below the sources are kept in the
# debugging information relative to them.
copy=$work/showtime
git clone -q --no-local "$source" "$copy"
git -C "$source" ls-files -z -c -o --exclude-standard |
    tar -C "$source" --null --ignore-failed-read -T - -cf - | tar -C "$copy" -xmf -
case "$build" in
    "$source"/*) second=$copy/${build#"$source"/} ;;
    *) second=$work/build ;;
esac
type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
cmake -S "$copy" -B "$second" -DCMAKE_BUILD_TYPE="$type" -DBUILD_TESTING=OFF >/dev/null
cmake --build "$second" -j"$(nproc)" >/dev/null

same() {
    local what=$1 first=$2 other=$3
    if cmp -s "$first" "$other"; then
        echo "same: $what"
        return 0
    fi
    echo "differ: $what ($(cmp -l "$first" "$other" | wc -l) bytes), the first of them (offset, octal):"
    cmp -l "$first" "$other" | head -n 8
    return 1
}

status=0
same "the program" "$build/src/showtime" "$second/src/showtime" || status=1
# Packages a build folder into a new folder, dated by the given
# SOURCE_DATE_EPOCH or, when it is empty, with the variable unset.
package() {
    local folder=$1 out=$2 epoch=$3
    mkdir -p "$out"
    (
        if [ -n "$epoch" ]; then export SOURCE_DATE_EPOCH=$epoch; else unset SOURCE_DATE_EPOCH; fi
        cpack --config "$folder/CPackConfig.cmake" -B "$out" >/dev/null 2>&1
    )
    ls "$out"/showtime_*.deb
}
for epoch in "" 1700000000; do
    same "the Debian package, SOURCE_DATE_EPOCH ${epoch:-unset}" \
         "$(package "$build" "$work/first$epoch" "$epoch")" "$(package "$second" "$work/second$epoch" "$epoch")" || status=1
done
[ "$status" -eq 0 ] && echo "reproducible: ok"
exit "$status"
