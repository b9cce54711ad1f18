#!/bin/sh
# Runs a command in a D-Bus session of its own, with a runtime folder of its
# own. The accessibility bus's launcher puts its socket in the runtime
# folder; with none it takes ~/.cache/at-spi/bus, which every session of the
# user shares: a test run beside this one would take the socket over, and the
# programs this run starts would join the other run's accessibility bus.
runtime=$(mktemp -d) || exit 1
XDG_RUNTIME_DIR=$runtime dbus-run-session -- "$@"
status=$?
rm -rf "$runtime"
exit $status
