#!/bin/sh
# The time the Windows build dates what it makes with: the executables'
# time stamp and the files in the .zip. Two builds of one commit, wherever
# and whenever made, so give the same bytes.
#
#   source-date-epoch.sh SOURCE_DIR                prints it
#   source-date-epoch.sh SOURCE_DIR --update FILE  writes it to FILE, if it changed
#   source-date-epoch.sh SOURCE_DIR COMMAND...     runs COMMAND with it as SOURCE_DATE_EPOCH
#
# It is SOURCE_DATE_EPOCH when set, else the time of the commit checked
# out, else (sources without git, as from a tarball) the newest
# modification time among the sources, which unpacking keeps.
set -eu
source_dir=$1
shift
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git -C "$source_dir" log -1 --format=%ct 2>/dev/null || true)
fi
if [ -z "$SOURCE_DATE_EPOCH" ]; then
    SOURCE_DATE_EPOCH=$(find "$source_dir" \( -name '.git' -o -name 'build*' \) -prune -o -type f -printf '%T@\n' |
                        sort -n | tail -n 1 | cut -d. -f1)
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
