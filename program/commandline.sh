#!/bin/sh
# The command line without a display: "--help" and "--version" print on the
# standard output and end with 0 before anything starts (no settings
# folder is made); an unknown option is told on the error output and ends
# with 2.
exe="$1"
home=$(mktemp -d) || exit 1
run () { env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" "$exe" "$@"; }
fail=0
check () { # what status expected-status output pattern
  if [ "$2" -ne "$3" ]; then echo "$1: exit $2, expected $3"; fail=1; fi
  if ! printf '%s\n' "$4" | grep -q -- "$5"; then echo "$1: output lacks '$5': $4"; fail=1; fi
}
out=$(run --help 2>/dev/null); check "--help" $? 0 "$out" "^Usage: velora-dozu"
out=$(run -h 2>/dev/null); check "-h" $? 0 "$out" "--version"
out=$(run --version 2>/dev/null); check "--version" $? 0 "$out" "^Velora Dozu [0-9]"
out=$(run --no-such-option 2>&1 >/dev/null); check "unknown option" $? 2 "$out" "unknown option '--no-such-option'"
out=$(run -x 2>&1 >/dev/null); check "unknown short option" $? 2 "$out" "unknown option '-x'"
if [ -e "$home/.config" ]; then echo "settings were written"; fail=1; fi
rm -rf "$home"
exit $fail
