#!/usr/bin/env bash
# Builds the Debian package and checks its contents and control fields.
# With SHOWTIME_SYSTEM_TESTS=1 (and root) it also installs the package with
# apt-get, starts the installed program, removes the package and checks that
# nothing it installed is left behind.
set -euo pipefail
build=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cpack --config "$build/CPackConfig.cmake" -B "$out" >/dev/null
deb=$(ls "$out"/showtime_*.deb)

contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
for file in ./usr/bin/showtime ./usr/share/applications/org.quendal.showtime.desktop \
            ./usr/share/metainfo/org.quendal.showtime.metainfo.xml \
            ./usr/share/icons/hicolor/32x32/apps/org.quendal.showtime.png \
            ./usr/share/icons/hicolor/scalable/apps/org.quendal.showtime.svg \
            ./usr/share/doc/showtime/copyright; do
    grep -qxF "$file" <<<"$contents" || { echo "package lacks $file"; exit 1; }
done

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = showtime ]
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ]
[ -n "$(field Version)" ]
depends=$(field Depends)
echo "Depends: $depends"
# Each library the program links comes with the package that ships it on
# this release (Debian 13 renamed some for 64-bit time_t), and the platform
# plugins with theirs.
program=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/bin/showtime > "$out/showtime" && echo "$out/showtime")
needed=$(objdump -p "$program" | awk '$1 == "NEEDED" { print $2 }')
[ -n "$needed" ] || { echo "the program links no library?"; exit 1; }
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
dependencies=(qt6-qpa-plugins)
for library in $needed; do
    path=$(ldconfig -p | awk -v lib="$library" -v dir="/$multiarch/" '$1 == lib && index($NF, dir) { print $NF }' | sed -n 1p)
    [ -n "$path" ] || { echo "$library is not installed here"; exit 1; }
    # dpkg knows a file by the path its package ships it at, with or without /usr.
    owners=$(dpkg -S "$path" "$(readlink -f "$path")" 2>/dev/null || true)
    owner=$(sed -n '1s/:.*//p' <<<"$owners")
    [ -n "$owner" ] || { echo "no package ships $path"; exit 1; }
    dependencies+=("$owner")
done
names=$(sed 's/ *([^)]*)//g; s/, */\n/g' <<<"$depends")
for dependency in "${dependencies[@]}"; do
    grep -qxF "$dependency" <<<"$names" || { echo "Depends lacks $dependency"; exit 1; }
done
echo "each linked library's package is a dependency: ${dependencies[*]}"
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/bin/showtime | file - | grep -q "stripped" \
    && ! dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/bin/showtime | file - | grep -q "not stripped"
# What Debian's archive would say of it, at every level lintian has.
lintian --pedantic --display-info --tag-display-limit 0 --fail-on error,warning,info,pedantic "$deb" \
    2> >(grep -v "^running with root privileges" >&2) || { echo "lintian finds fault with the package"; exit 1; }
echo "lintian: clean"
echo "deb: ok"

[ "${SHOWTIME_SYSTEM_TESTS:-}" = 1 ] || exit 0
[ "$(id -u)" -eq 0 ] || { echo "installing the package needs root"; exit 1; }
if dpkg-query -W -f='${Status}' showtime 2>/dev/null | grep -q "ok installed"; then
    echo "showtime is already installed here; not touching it"
    exit 1
fi
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >/dev/null
installed=$(dpkg -L showtime)
set +e
QT_QPA_PLATFORM=offscreen timeout 2 /usr/bin/showtime 2>/dev/null
status=$?
set -e
DEBIAN_FRONTEND=noninteractive apt-get remove --purge -y -qq showtime >/dev/null
[ "$status" -eq 124 ] || { echo "installed showtime did not keep running (status $status)"; exit 1; }
left=$(while read -r path; do [ -e "$path" ] && [ ! -d "$path" ] && echo "$path"; done <<<"$installed" || true)
[ -z "$left" ] || { echo "left behind: $left"; exit 1; }
echo "install, run, remove: ok"
