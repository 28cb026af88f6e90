#!/usr/bin/env bash
# Installs the desktop entry and the MIME type into a scratch data folder and asks the desktop's own
# tools whether .glypt, .stl and .obj files now open with Glyptane.
#   desktop-entry-test.sh <desktop entry template (.desktop.in)> <mime xml> <program>
set -euo pipefail
entry=$1 mime=$2 program=$3
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/applications" "$home/mime/packages" "$home/files"
sed "s|@GLYPTANE_EXEC@|$program|g" "$entry" > "$home/applications/org.glyptane.Glyptane.desktop"
cp "$mime" "$home/mime/packages/org.glyptane.Glyptane.xml"
export XDG_DATA_HOME=$home XDG_DATA_DIRS=/usr/share XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache
desktop-file-validate "$home/applications/org.glyptane.Glyptane.desktop"
# what installing does on a desktop: index the MIME types and the entries' MimeType lines
update-mime-database "$home/mime"
update-desktop-database "$home/applications"

failures=0
check() {  # what, expected, actual
  if [ "$2" = "$3" ]; then echo "ok: $1"; else echo "FAILED: $1: expected '$2', got '$3'"; failures=$((failures + 1)); fi
}
printf '{"formatVersion":1}' > "$home/files/model.glypt"
printf 'solid cube\nendsolid cube\n' > "$home/files/cube.stl"
printf 'v 0 0 0\n' > "$home/files/cube.obj"
for file in model.glypt:application/x-glyptane-project cube.stl:model/stl cube.obj:model/obj; do
  name=${file%%:*} type=${file#*:}
  actual=$(gio info -a standard::content-type "$home/files/$name" | sed -n 's/^ *standard::content-type: //p')
  check "$name is $type" "$type" "$actual"
  registered=$(gio mime "$type" | grep -c 'org.glyptane.Glyptane.desktop' || true)
  check "Glyptane opens $type" yes "$([ "$registered" -gt 0 ] && echo yes || echo no)"
done
echo "$((6 - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
