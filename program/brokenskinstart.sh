#!/bin/sh
# The program beside a share folder whose skin file is cut short (a copy
# of the built share folder, the skin's first 3000 bytes): start-up fails
# with 1, and the failure is told once, with the reader's own words (where
# the skin broke), not only that it failed. The folder is removed afterwards.
exe="$1"
share="$(dirname "$exe")/share/velora-dozu"
[ -f "$share/Skins/skin/skin.xml" ] || { echo "no share folder beside $exe"; exit 1; }
dir=$(mktemp -d "$(dirname "$exe")/brokenskin.XXXXXX") || exit 1
home="$dir/home"
mkdir -p "$home" "$dir/share"
cp -R "$share" "$dir/share/"
head -c 3000 "$share/Skins/skin/skin.xml" >"$dir/share/velora-dozu/Skins/skin/skin.xml"
ln "$exe" "$dir/velora-dozu" 2>/dev/null || cp "$exe" "$dir/velora-dozu"
env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
  "$dir/velora-dozu" 2>"$dir/told"
rc=$?
told=$(grep -c "^velora-dozu: " "$dir/told")
reason=$(grep -c "Skin validation failed: " "$dir/told")
cat "$dir/told"
rm -rf "$dir"
echo "exit $rc, messages: $told, naming the reason: $reason"
[ "$rc" -eq 1 ] && [ "$told" -eq 1 ] && [ "$reason" -eq 1 ]
