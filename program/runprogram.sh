#!/bin/sh
# Runs the program once headless with a fresh home and configuration folder
# and answers its exit code; the folders are removed afterwards.
home=$(mktemp -d) || exit 1
env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" "$@"
rc=$?
rm -rf "$home"
exit $rc
