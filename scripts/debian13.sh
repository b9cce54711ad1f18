#!/usr/bin/env bash
# Runs a command (by default the test command, ./scripts/test.sh) on the
# project's current commit in a Debian 13 (trixie) root, as root, with a
# network namespace of its own: its X servers' abstract sockets and the
# buses the tests start are then its own, not the host's.
#
#   sudo ./scripts/debian13.sh                    ./scripts/test.sh
#   sudo ./scripts/debian13.sh -R e2e-orca        ./scripts/test.sh -R e2e-orca
#   sudo ./scripts/debian13.sh -- bash            any command, in the copy
#
# Arguments go to ./scripts/test.sh, unless the first is "--": what follows
# it is then the command. The root is made once with debootstrap from the
# Debian mirror the host's apt uses, and kept in SHOWTIME_DEBIAN13_ROOT
# (/var/cache/showtime/trixie); a root whose making was cut short is made
# again. Each run clones the committed work tree afresh into /src/showtime
# in the root (SHOWTIME_DEBIAN13_SRC names another folder there, so that two
# runs can share a root), installs there, with the network, every package that
# scripts/packages.sh lists, and then runs the command without it (loopback
# only). Needs root; installs on the host what it needs to make and enter
# the root (debootstrap, git, unshare, ip) where that is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
root=${SHOWTIME_DEBIAN13_ROOT:-/var/cache/showtime/trixie}
src=${SHOWTIME_DEBIAN13_SRC:-/src/showtime}
suite=trixie
case "$src" in /?*) ;; *) echo "SHOWTIME_DEBIAN13_SRC must be a path from the root's /" >&2; exit 2 ;; esac

if [ "$(id -u)" -ne 0 ]; then
    exec sudo --preserve-env=SHOWTIME_DEBIAN13_ROOT,SHOWTIME_DEBIAN13_SRC "$0" "$@"
fi

# Everything below runs in a mount namespace of its own, so that the root's
# mounts go when the script ends however it ends, and none of them reaches
# the host's (a bind of /dev is otherwise a peer of the host's /dev).
if [ -z "${SHOWTIME_DEBIAN13_NS:-}" ]; then
    exec env SHOWTIME_DEBIAN13_NS=1 unshare --mount --propagation private "$0" "$@"
fi

source "$here/scripts/packages.sh"
install_missing "${DEBIAN13_PACKAGES[@]}"

if [ "${1:-}" = "--" ]; then
    shift
    [ $# -gt 0 ] || { echo "no command after --" >&2; exit 2; }
    command=("$@")
else
    command=(./scripts/test.sh "$@")
fi

# The Debian mirror the host's apt is set up with: the first URI of a source
# that is not the security archive, from deb822 .sources files or one-line
# .list entries.
host_mirror() {
    local file
    for file in /etc/apt/sources.list.d/*.sources; do
        [ -f "$file" ] || continue
        awk 'BEGIN { RS = ""; FS = "\n" }
             { uris = ""; suites = ""; types = ""
               for (i = 1; i <= NF; i++) {
                   if ($i ~ /^URIs:/) { uris = $i; sub(/^URIs:[ \t]*/, "", uris) }
                   if ($i ~ /^Suites:/) { suites = $i }
                   if ($i ~ /^Types:/) { types = $i } }
               if (types ~ /[ \t]deb([ \t]|$)/ && suites !~ /-security/ && uris != "") {
                   split(uris, u, /[ \t]+/); print u[1]; exit } }' "$file"
    done
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$file" ] || continue
        awk '$1 == "deb" { i = 2; if ($i ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
                           if ($(i + 1) !~ /-security/) { print $i; exit } }' "$file"
    done
}

# A made root: debootstrap removes its working folder /debootstrap only when
# it has finished, and the root is moved into place only after that.
made() {
    [ -x "$1/usr/bin/apt-get" ] && [ ! -e "$1/debootstrap" ]
}

if ! made "$root"; then
    mirror=$(host_mirror | head -n 1)
    [ -n "$mirror" ] || { echo "no Debian mirror found in the host's apt sources" >&2; exit 1; }
    echo "Making a Debian 13 root in $root from $mirror"
    rm -rf "$root.new"
    mkdir -p "$(dirname "$root")"
    debootstrap --variant=minbase "$suite" "$root.new" "$mirror"
    made "$root.new" || { echo "debootstrap left $root.new unfinished" >&2; exit 1; }
    rm -rf "$root"
    mv "$root.new" "$root"
fi

# The current commit of the work tree, nothing uncommitted.
commit=$(git -C "$here" rev-parse HEAD)
rm -rf "${root:?}$src"
mkdir -p "$(dirname "$root$src")"
git clone --quiet --no-hardlinks "$here" "$root$src"
git -C "$root$src" checkout --quiet --detach "$commit"
echo "Running on $(git -C "$here" log -1 --format='%h %s' "$commit")"

mounted=()
undo_mounts() {
    local i
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        umount -l "${mounted[i]}" 2>/dev/null || true
    done
}
trap undo_mounts EXIT
mount_in() {
    mount "$@"
    mounted+=("${@: -1}")
}
# The root its own mount, as a system's / is: unshare, which the screen
# reader's test runs Orca with, cannot otherwise set the propagation of /.
mount_in --bind "$root" "$root"
mount_in -t proc proc "$root/proc"
mount_in --bind /dev "$root/dev"
mount_in --bind /dev/pts "$root/dev/pts"
mount_in -t tmpfs -o mode=1777 shm "$root/dev/shm"
mount_in -t sysfs sys "$root/sys"
mount_in -t tmpfs -o mode=1777 tmp "$root/tmp"
# As a booted system's tmpfiles make them: mutter, starting XWayland, will
# not make the X sockets' folder itself with a mode others can write.
mkdir -m 1777 "$root/tmp/.X11-unix" "$root/tmp/.ICE-unix"
cp /etc/resolv.conf "$root/etc/resolv.conf"

in_root=(chroot "$root" /usr/bin/env -i HOME=/root TERM="${TERM:-dumb}" LANG=C.UTF-8
         PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin)

# With the network: what the test command and the Windows build install.
"${in_root[@]}" bash -c 'cd "$1" && source scripts/packages.sh &&
    install_missing "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}"' sh "$src"

# Without it: a namespace with loopback alone.
status=0
unshare --net sh -c 'ip link set lo up && exec "$@"' sh \
    "${in_root[@]}" sh -c 'cd "$1" && shift && exec "$@"' sh "$src" "${command[@]}" || status=$?
exit "$status"
