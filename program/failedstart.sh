#!/bin/sh
# The program without its share folder (a hard link of the executable in a
# folder of its own) cannot load its skin: start-up fails, the process ends
# with 1, writes no settings and tells where it looked for the skin. The
# folder is removed afterwards.
exe="$1"
dir=$(mktemp -d "$(dirname "$exe")/failedstart.XXXXXX") || exit 1
home="$dir/home"
mkdir -p "$home"
ln "$exe" "$dir/velora-dozu" 2>/dev/null || cp "$exe" "$dir/velora-dozu"
env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" "$dir/velora-dozu" 2>"$dir/told"
rc=$?
cat "$dir/told"
where=$(grep -c "No skin was found in the folder .*Skins" "$dir/told")
written=$(find "$home" -name 'Defaults*' | wc -l)
rm -rf "$dir"
echo "exit $rc, settings files written: $written, told where: $where"
[ "$rc" -eq 1 ] && [ "$written" -eq 0 ] && [ "$where" -eq 1 ]
