#!/usr/bin/env bash
# Installs into a temporary prefix and validates what lands there.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

id=org.quendal.showtime
expect=(
    bin/showtime
    share/applications/$id.desktop
    share/metainfo/$id.metainfo.xml
    share/icons/hicolor/32x32/apps/$id.png
    share/icons/hicolor/scalable/apps/$id.svg
    share/doc/showtime/copyright
    share/doc/showtime/changelog.gz
    share/man/man1/showtime.1.gz
)
for file in "${expect[@]}"; do
    [ -f "$prefix/$file" ] || { echo "missing: $file"; exit 1; }
done
[ -x "$prefix/bin/showtime" ] || { echo "bin/showtime is not executable"; exit 1; }
extra=$(cd "$prefix" && find . -type f | sed 's|^\./||' | grep -vxF -f <(printf '%s\n' "${expect[@]}") || true)
[ -z "$extra" ] || { echo "unexpected files: $extra"; exit 1; }

desktop-file-validate "$prefix/share/applications/$id.desktop"
report=$(appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/$id.metainfo.xml")
echo "$report"
# The developer is named with AppStream 1.0's <developer>, which validators
# before 1.0 do not know yet; theirs is the one note allowed.
findings=$(grep -E '^[EWIP]:' <<<"$report" || true)
validator=$(appstreamcli --version | sed -n 's/^AppStream version: \([0-9]*\)\..*/\1/p')
if [ "${validator:-0}" -lt 1 ]; then
    findings=$(grep -vE '^I: [^ ]+:[0-9]+: unknown-tag developer$' <<<"$findings" || true)
fi
if ! grep -q "Validation was successful" <<<"$report" || [ -n "$findings" ]; then
    echo "metainfo is not clean"
    exit 1
fi
grep -qx "Icon=$id" "$prefix/share/applications/$id.desktop"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$prefix/share/metainfo/$id.metainfo.xml"
file "$prefix/share/icons/hicolor/32x32/apps/$id.png" | grep -q "PNG image data, 32 x 32"
grep -q "<project_license>MIT</project_license>" "$prefix/share/metainfo/$id.metainfo.xml"
# The copyright file carries the licence's whole text.
grep -qx "License: MIT" "$prefix/share/doc/showtime/copyright"
grep -q "^ Permission is hereby granted, free of charge" "$prefix/share/doc/showtime/copyright"
echo "install: ok"
