#!/bin/sh
# The time the build dates what it makes with: the packages and the files
# in them, and on Windows the executables' time stamp. Two builds of one
# commit, wherever and whenever made, so give the same bytes.
#
#   source-date-epoch.sh SOURCE_DIR RELEASE                prints it
#   source-date-epoch.sh SOURCE_DIR RELEASE --update FILE  writes it to FILE, if it changed
#   source-date-epoch.sh SOURCE_DIR RELEASE COMMAND...     runs COMMAND with it as SOURCE_DATE_EPOCH
#
# It is SOURCE_DATE_EPOCH when set, else the time of the commit checked
# out, else (sources without git, as from a tarball) RELEASE, the date of
# the newest changelog entry, as Debian's own builds take it.
set -eu
source_dir=$1
release=$2
shift 2
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git -C "$source_dir" log -1 --format=%ct 2>/dev/null || true)
fi
if [ -z "$SOURCE_DATE_EPOCH" ]; then
    SOURCE_DATE_EPOCH=$release
fi
export SOURCE_DATE_EPOCH
if [ $# -eq 0 ]; then
    echo "$SOURCE_DATE_EPOCH"
elif [ "$1" = "--update" ]; then
    # Left alone when unchanged, so that nothing is linked again for it.
    [ -f "$2" ] && [ "$(cat "$2")" = "$SOURCE_DATE_EPOCH" ] || echo "$SOURCE_DATE_EPOCH" > "$2"
else
    exec "$@"
fi
