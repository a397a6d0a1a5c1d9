#!/usr/bin/env bash
# Installs the build under a fresh prefix (with a blank in its name), checks the layout and
# the desktop entry, and starts the installed game from another folder on an X server of
# its own, without any font, like a minimal system: it must play on, say so once, and end
# with Q. Usage: install-test.sh <cmake> <build dir>
set -euo pipefail
cmake=${1:?usage: install-test.sh <cmake> <build dir>}
build=${2:?usage: install-test.sh <cmake> <build dir>}
# A missing tool skips the test (77), but not under CI, which installs everything: there a
# skip would let the run pass with the test unrun.
for tool in Xvfb xdotool desktop-file-validate; do
  command -v "$tool" >/dev/null && continue
  echo "$tool is missing"
  case "${CI:-}" in "" | false | 0) exit 77 ;; *) exit 1 ;; esac
done

# Whatever this script starts ends with it, and its folder goes even if it is killed: a
# remover outside its process tree waits until the pipe that only this script and its
# children hold is closed.
work=$(mktemp -d)
exec {hold}> >(exec setsid -f sh -c 'cat >/dev/null; exec rm -rf -- "$0"' "$work" >/dev/null 2>&1)
xvfb=
game=
cleanup() {
  [ -n "$game" ] && kill -9 "$game" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

# install_manifest.txt lists every file and link installed, each once, by the path it has
# once installed (without DESTDIR), the way CMake lists its own files.
check_manifest() {  # <folder the install wrote into> <path that folder stands for>
  local listed found
  listed=$(LC_ALL=C sort "$build/install_manifest.txt")
  found=$(cd "$1" && find . \( -type f -o -type l \) | while IFS= read -r f; do
    printf '%s\n' "$2${f#.}"; done | LC_ALL=C sort)
  [ "$listed" = "$found" ] ||
    fail "install_manifest.txt differs from what was installed (< listed, > installed):
$(diff <(printf '%s\n' "$listed") <(printf '%s\n' "$found"))"
}

prefix="$work/a prefix"
"$cmake" --install "$build" --prefix "$prefix" >/dev/null

# The program and its data together, and a relative link to it in bin.
for f in kestrova Picture.Bmp ite.wav vornel.wav 'moudameda!.wav' Music.mid; do
  [ -f "$prefix/lib/kestrova/$f" ] || fail "lib/kestrova/$f is missing"
done
[ "$(readlink "$prefix/bin/kestrova")" = ../lib/kestrova/kestrova ] || fail "bin/kestrova is no relative link"
[ -x "$prefix/bin/kestrova" ] || fail "bin/kestrova does not lead to the program"

# A valid desktop entry whose Exec is the link and whose icon is where Icon= looks.
entry="$prefix/share/applications/kestrova.desktop"
desktop-file-validate "$entry" || fail "the desktop entry does not validate"
grep -qx 'Icon=kestrova' "$entry" || fail "Icon= is not kestrova"
[ -f "$prefix/share/icons/hicolor/32x32/apps/kestrova.png" ] || fail "no icon in the hicolor theme"
exec_value=$(sed -n 's/^Exec=//p' "$entry")
exec_value=${exec_value//\\\\/\\}  # the string-level escape; the rest is shell-like quoting
eval "set -- $exec_value"
[ $# -eq 1 ] && [ "$1" = "$prefix/bin/kestrova" ] || fail "Exec names '$*', not the installed link"
check_manifest "$prefix" "$prefix"

# A prefix given relative to the current folder: the entry still names the link absolutely.
(cd "$work" && "$cmake" --install "$build" --prefix relative >/dev/null)
grep -qxF "Exec=\"$work/relative/bin/kestrova\"" "$work/relative/share/applications/kestrova.desktop" ||
  fail "a relative prefix gives $(grep ^Exec= "$work/relative/share/applications/kestrova.desktop")"
check_manifest "$work/relative" "$work/relative"

# Staged with DESTDIR, as a package is built: everything lands under the stage and nothing
# at the prefix, while the link, the entry and the manifest name the prefix.
final="$work/final place"
stage="$work/stage"
DESTDIR=$stage "$cmake" --install "$build" --prefix "$final" >/dev/null
[ ! -e "$final" ] || fail "a DESTDIR install wrote to the prefix itself"
[ "$(readlink "$stage$final/bin/kestrova")" = ../lib/kestrova/kestrova ] || fail "no staged bin/kestrova link"
grep -qxF "Exec=\"$final/bin/kestrova\"" "$stage$final/share/applications/kestrova.desktop" ||
  fail "the staged entry gives $(grep ^Exec= "$stage$final/share/applications/kestrova.desktop")"
check_manifest "$stage" ""

# No font at all: a configuration with an empty font folder.
mkdir "$work/fonts"
cat >"$work/fonts.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig><dir>$work/fonts</dir><cachedir>$work/cache</cachedir></fontconfig>
CONF

# No lock file and no socket file: a server killed outright leaves nothing behind.
setpriv --pdeathsig TERM Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp -nolisten unix -nolock -noreset \
  3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
display=":$(head -1 "$work/display")"
[ "$display" != ":" ] || fail "Xvfb did not start"

(cd / && DISPLAY=$display SDL_AUDIODRIVER=dummy FONTCONFIG_FILE="$work/fonts.conf" \
  exec setpriv --pdeathsig KILL "$1" >"$work/output.txt" 2>&1) &
game=$!
window=
for _ in $(seq 100); do
  # Only once mapped: the window has its caption before, and focusing it then fails.
  window=$(DISPLAY=$display xdotool search --onlyvisible --name '^Kestrova Version 2.1$' 2>/dev/null | head -1) || true
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || fail "no main window: $(cat "$work/output.txt")"
# Take off, so that the score line is drawn; once the game has said it has no font, let it
# draw on for a while (it must not say so again), then quit.
no_font='no font found; the score line and the level banner will be missing'
DISPLAY=$display xdotool windowfocus --sync "$window" key space
for _ in $(seq 300); do grep -q "$no_font" "$work/output.txt" && break; sleep 0.1; done
DISPLAY=$display xdotool windowfocus --sync "$window" sleep 0.5 key q
for _ in $(seq 300); do kill -0 "$game" 2>/dev/null || break; sleep 0.1; done
! kill -0 "$game" 2>/dev/null || fail "still running 30 s after Q: $(cat "$work/output.txt")"
status=0
wait "$game" || status=$?
game=
[ "$status" -eq 0 ] || fail "the installed game ended with status $status: $(cat "$work/output.txt")"
said=$(grep -c "$no_font" "$work/output.txt" || true)
[ "$said" -eq 1 ] || fail "the missing font was said $said times: $(cat "$work/output.txt")"
echo "installed under '$prefix', validated, started from / and ended with Q"
