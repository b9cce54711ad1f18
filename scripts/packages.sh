# Debian packages the project needs, by purpose. Sourced by the other scripts.

# To build and run showtime. Python compiles the window descriptions; Qt's
# Wayland platform runs it where there is no XWayland.
BUILD_PACKAGES=(cmake make g++ python3 qt6-base-dev qt6-qpa-plugins qt6-wayland libgl-dev libfontconfig-dev
                libxcb1-dev fonts-dejavu-core)

# To run every test: GoogleTest for the core's tests, a virtual X server, the
# window managers of the desktops people run (openbox, Xfce's, GNOME's
# metacity and mutter, KDE's kwin with its Breeze decorations), XWayland for
# mutter's Wayland session, input and window queries from Python, the
# accessibility bus, screenshots, and the tools that validate the desktop
# files and build and inspect the Debian package, and check it as Debian's
# archive would (lintian, and devscripts' hardening-check). Orca is the
# screen reader the end-to-end tests walk the program with, as a blind user
# does. git makes the reproducibility check's second copy of the sources.
TEST_PACKAGES=(libgtest-dev xvfb xauth openbox xfwm4 metacity mutter kwin-x11 kwin-style-breeze xwayland
               python3 python3-xlib python3-pyatspi python3-gi gir1.2-atspi-2.0
               at-spi2-core dbus dbus-x11 orca imagemagick
               desktop-file-utils appstream dpkg-dev file strace lintian devscripts git)

# To build the Windows executables (64-bit and 32-bit, with mingw-w64), their
# .zip and installer packages, and to test them under Wine on a virtual X
# server: Wine's 64-bit loader, and a scalable font the font check names.
WINDOWS_PACKAGES=(cmake make python3 g++-mingw-w64-x86-64 g++-mingw-w64-i686 binutils-mingw-w64-x86-64
                  binutils-mingw-w64-i686 nsis wine64 fonts-dejavu-core xvfb xauth openbox python3-xlib imagemagick)

# To run the test command in a Debian 13 root (scripts/debian13.sh): the
# root's maker, the copy of the sources, and the namespaces it runs in.
DEBIAN13_PACKAGES=(debootstrap git util-linux iproute2)

# Installs whichever of the given packages are missing.
install_missing() {
    local missing=()
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    echo "Installing: ${missing[*]}"
    apt_get_waiting "${sudo[@]}" -- update -qq
    apt_get_waiting "${sudo[@]}" -- install -y -qq --no-install-recommends "${missing[@]}"
}

# apt-get, waiting while another package manager holds its locks (a fresh
# machine often runs one at first boot) instead of failing at once. dpkg's
# lock is waited for by apt itself; the package lists' lock is not, so a
# run refused for it is started again once the lock is free, for up to half
# an hour. Arguments: the sudo prefix (if any), "--", then apt-get's.
apt_get_waiting() {
    local prefix=()
    while [ "$1" != "--" ]; do prefix+=("$1"); shift; done
    shift
    local errors deadline=$((SECONDS + 1800))
    errors=$(mktemp)
    while :; do
        local status=0
        DEBIAN_FRONTEND=noninteractive "${prefix[@]}" apt-get -o DPkg::Lock::Timeout=1800 "$@" 2>"$errors" || status=$?
        cat "$errors" >&2
        if [ "$status" -eq 0 ]; then
            rm -f "$errors"
            return 0
        fi
        if ! grep -q "Could not get lock" "$errors" || [ "$SECONDS" -ge "$deadline" ]; then
            rm -f "$errors"
            return 1
        fi
        echo "Waiting for another package manager to finish" >&2
        sleep 5
    done
}
