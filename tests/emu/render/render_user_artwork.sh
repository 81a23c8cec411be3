#!/bin/sh
# A new user's first artwork for the placeholder system: a malformed default.lay is reported with
# expat's position and text and the run still ends well; once fixed, nothing is said about it.
# Usage: render_user_artwork.sh <zelk program>
set -u
zelk=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/art/___empty" "$dir/run"
fail=0

printf '<?xml version="1.0"?>\n<zelklayout version="2">\n<view name="Bezel">\n</zelklayout>\n' \
    >"$dir/art/___empty/default.lay"
out=$(cd "$dir/run" && "$zelk" ___empty -video none -sound none -seconds_to_run 1 -artpath "$dir/art" 2>&1)
rc=$?
expected="Error parsing XML layout file 'default' at line 4 column 2: mismatched tag, ignoring"
if [ "$rc" -ne 0 ]; then
    echo "malformed layout: exit code $rc"
    fail=1
fi
if ! printf '%s\n' "$out" | grep -qxF "$expected"; then
    echo "malformed layout: no line \"$expected\" in:"
    printf '%s\n' "$out"
    fail=1
fi

cat >"$dir/art/___empty/default.lay" <<'LAYOUT'
<?xml version="1.0"?>
<zelklayout version="2">
<element name="bezel"><rect><color red="0.2" green="0.2" blue="0.2"/></rect></element>
<view name="Bezel"><element ref="bezel"><bounds x="0" y="0" width="4" height="3"/></element></view>
</zelklayout>
LAYOUT
out=$(cd "$dir/run" && "$zelk" ___empty -video none -sound none -seconds_to_run 1 -artpath "$dir/art" 2>&1)
rc=$?
if [ "$rc" -ne 0 ]; then
    echo "fixed layout: exit code $rc"
    fail=1
fi
if printf '%s\n' "$out" | grep -qi 'layout'; then
    echo "fixed layout: a layout message in:"
    printf '%s\n' "$out"
    fail=1
fi

if [ "$fail" -eq 0 ]; then
    echo "1 passed, 0 failed"
else
    echo "0 passed, 1 failed"
fi
exit "$fail"
