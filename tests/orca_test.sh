#!/bin/bash
# What a screen reader says: starts Orca and the real program on a private session bus
# (the desktop is the caller's: scripts/headless.sh), walks the window by keyboard and
# checks what Orca speaks (orca_walk.py). Orca's speech goes to a speech server of our
# own, which writes each utterance as a line of a file instead of saying it.
# Exits 77 (skipped) when Orca, the accessibility bus or a tool it needs is missing.
# Usage: orca_test.sh TAVRIN_EXECUTABLE [--transcript FILE]
#   --transcript FILE  also writes what Orca said, step by step, to FILE.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

if [[ -z "${TAVRIN_ORCA_WORK:-}" ]]; then
    for tool in orca dbus-run-session ffmpeg xdotool; do
        command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing"; exit 77; }
    done
    [[ -n "${DISPLAY:-}" ]] || { echo "SKIP: no display"; exit 77; }
    work=$(mktemp -d -t tavrin-orca.XXXXXX)
    chmod 700 "$work"
    trap 'rm -rf "$work"' EXIT
    # The desktop's runtime folder (scripts/headless.sh makes a private one): in one of
    # our own, Orca stalls as it asks whether accessibility is on.
    if [[ -z "${XDG_RUNTIME_DIR:-}" ]]; then
        mkdir -m 700 "$work/runtime"
        export XDG_RUNTIME_DIR=$work/runtime
    fi
    status=0
    TAVRIN_ORCA_WORK=$work dbus-run-session -- "$0" "$@" || status=$?
    exit "$status"
fi

work=$TAVRIN_ORCA_WORK
tavrin=$(realpath "$1")
shift
transcript=$work/transcript.txt
if [[ "${1:-}" == "--transcript" ]]; then
    transcript=$(realpath -m "$2")
fi
pids=()
# Tavrin first, then Orca (which, told to end while the program it reads is still on
# the bus, can take long): each gets 5 s before it is killed.
cleanup() {
    local i pid
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        pid=${pids[i]}
        kill "$pid" 2>/dev/null || continue
        for _ in $(seq 50); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    return 0
}
trap cleanup EXIT

if ! address=$(dbus-send --session --print-reply=literal --reply-timeout=5000 --dest=org.a11y.Bus \
        /org/a11y/bus org.a11y.Bus.GetAddress 2>"$work/bus.log") || [[ -z "${address// /}" ]]; then
    echo "SKIP: the accessibility bus did not start: $(cat "$work/bus.log")"
    exit 77
fi

# Orca's settings in a folder of its own: no braille, no sound, no key echo, and speech
# through the speech server below, which speaks nowhere.
mkdir -p "$work/orca" "$work/python" "$work/run" "$work/home"
cat >"$work/orca/user-settings.conf" <<'JSON'
{"general": {"speechServerFactory": "tavrinsilence", "enableSpeech": true, "enableBraille": false,
             "enableSound": false, "enableKeyEcho": false, "firstStart": false},
 "profiles": {"default": {"profile": ["Default", "default"], "speechServerFactory": "tavrinsilence"}},
 "pronunciations": {}, "keybindings": {}}
JSON
cat >"$work/python/tavrinsilence.py" <<'PY'
# A speech server for Orca that writes what it would say to the file named by
# TAVRIN_ORCA_SPOKEN, one utterance a line, at once.
import os

from orca import speechserver


class SpeechServer(speechserver.SpeechServer):
    _server = None

    @staticmethod
    def getFactoryName():
        return "silence"

    @staticmethod
    def getSpeechServers():
        return [SpeechServer.getSpeechServer()]

    @staticmethod
    def getSpeechServer(info=None):
        if SpeechServer._server is None:
            SpeechServer._server = SpeechServer()
        return SpeechServer._server

    @staticmethod
    def shutdownActiveServers():
        pass

    def __init__(self):
        super().__init__()
        self.spoken = open(os.environ["TAVRIN_ORCA_SPOKEN"], "a", encoding="utf-8")

    def write(self, text):
        self.spoken.write(" ".join(str(text).split()) + "\n")
        self.spoken.flush()

    def getInfo(self):
        return ["silence", "silence"]

    def getVoiceFamilies(self):
        return []

    def speak(self, text=None, acss=None, interrupt=True):
        if text:
            self.write(text)

    def speakCharacter(self, character, acss=None):
        self.write(character)

    def speakKeyEvent(self, event, acss=None):
        pass

    def sayAll(self, utteranceIterator, progressCallback):
        for context, acss in utteranceIterator:
            self.write(context.utterance)

    def stop(self):
        pass

    def shutdown(self):
        pass

    def reset(self, text=None, acss=None):
        pass
PY
# Ten minutes of silence, long enough that it plays all through the walk.
film=$work/run/film.m4a
ffmpeg -nostdin -loglevel error -f lavfi -i anullsrc=r=8000:cl=mono -t 600 -c:a aac "$film"
printf '%s\r\nhttps://example.org/第二首.ogg\r\n' "$film" >"$work/run/ridir29.rbm"

spoken=$work/spoken.txt
: >"$spoken"
TAVRIN_ORCA_SPOKEN=$spoken PYTHONPATH="$work/python" orca -u "$work/orca" >"$work/orca.out" 2>&1 &
pids+=($!)
for _ in $(seq 150); do
    grep -q "^Screen reader on" "$spoken" && break
    sleep 0.2
done
grep -q "^Screen reader on" "$spoken" || { echo "SKIP: Orca did not start: $(tail -5 "$work/orca.out")"; exit 77; }

(cd "$work/run" && exec env HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" \
    XDG_STATE_HOME="$work/home/.state" XDG_DATA_HOME="$work/home/.data" XDG_CACHE_HOME="$work/home/.cache" \
    "$tavrin" >"$work/tavrin.log" 2>&1) &
pids+=($!)
window=
for _ in $(seq 100); do
    window=$(xdotool search --name '^Tavrin$' 2>/dev/null | head -n1) && [[ -n "$window" ]] && break
    sleep 0.1
done
[[ -n "$window" ]] || { echo "FAIL: no window"; cat "$work/tavrin.log"; exit 1; }

status=0
/usr/bin/python3 "$here/orca_walk.py" --spoken "$spoken" --window "$window" --entry "$film" \
    --transcript "$transcript" || status=$?
# The transcript names the media by where it lies here: shown by the name it has.
sed -i "s|$work/run/|…/|g" "$transcript"
cat "$transcript"
if [[ $status -ne 0 ]]; then
    echo "--- tavrin's output" >&2
    tail -20 "$work/tavrin.log" >&2
    exit "$status"
fi
echo "orca ok"
