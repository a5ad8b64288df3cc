#!/usr/bin/python3
"""Walks Tavrin's window by keyboard, as a screen reader user would, and checks what
Orca says, read from the file its speech server writes (one utterance a line). Run by
orca_test.sh, which starts Orca and Tavrin on a private session bus and desktop.

The walk: into the list (its current entry is read), F10 into the menu 文件, Enter on
the list (the entry plays: announced once), Tab to the control bar's pause (a check
box, not checked) and on to the seek bar (its value in seconds and the time as text),
3 s there while it plays (at most a few words), Right (the new value, in seconds),
back to pause and Space (now checked), back to the list (the entry says it plays).

Usage: orca_walk.py --spoken FILE --window XID --entry TEXT --transcript FILE
"""

import argparse
import re
import subprocess
import sys
import time


class Failure(Exception):
    pass


class Orca:
    def __init__(self, spoken, transcript):
        self.spoken_file = spoken
        self.transcript = transcript
        self.seen = 0
        self.spoken = []  # (step, words)
        self.step = "start"
        self.steps = ["start"]

    def said(self):
        with open(self.spoken_file, encoding="utf-8", errors="replace") as out:
            words = out.read().splitlines()
        new = words[self.seen:]
        self.seen = len(words)
        for one in new:
            self.spoken.append((self.step, one))
        return new

    def begin(self, step):
        self.said()
        self.step = step
        self.steps.append(step)

    def wait_for(self, what, pattern, seconds=8):
        """Waits until Orca says something matching pattern (since the step began)."""
        deadline = time.monotonic() + seconds
        while True:
            self.said()
            for step, words in self.spoken:
                if step == self.step and re.search(pattern, words):
                    return words
            if time.monotonic() > deadline:
                raise Failure(f"{self.step}: Orca did not say {what}")
            time.sleep(0.1)

    def quiet(self, seconds):
        """What Orca says in the next `seconds`."""
        self.said()
        time.sleep(seconds)
        return self.said()

    def write(self):
        self.said()
        with open(self.transcript, "w", encoding="utf-8") as out:
            for step in self.steps:
                out.write(f"## {step}\n")
                for at, words in self.spoken:
                    if at == step:
                        out.write(words + "\n")


def key(*names):
    for name in names:
        subprocess.run(["xdotool", "key", "--delay", "0", name], check=True)
        time.sleep(0.25)


def walk(orca, window, entry):
    subprocess.run(["xdotool", "windowactivate", "--sync", window], check=True)
    orca.wait_for("the player area", r"^播放区")

    orca.begin("Tab into the list")
    key("Tab")
    orca.wait_for("the list", r"^播放列表")
    orca.wait_for("the current entry", "^" + re.escape(entry))

    orca.begin("F10, Down, Esc, Esc")
    key("F10")
    orca.wait_for("the menu 文件", r"^文件")
    key("Down")
    orca.wait_for("打开", r"^打开")
    key("Escape", "Escape")
    orca.wait_for("the current entry again", "^" + re.escape(entry))

    orca.begin("Enter: the entry plays")
    key("Return")
    orca.wait_for("that it plays", "正在播放：" + re.escape(entry))
    time.sleep(1.5)  # the file opens: the control bar is there once it plays

    orca.begin("Tab to pause")
    key("Tab")
    orca.wait_for("the player area", r"^播放区")
    key("Tab", "Tab")
    orca.wait_for("pause as an unchecked check box", r"^暂停 check box not checked")

    orca.begin("Tab to the seek bar")
    key("Tab", "Tab")
    orca.wait_for("the seek bar with its value in seconds", r"^进度 slider \d{1,3}\.?$")
    orca.wait_for("the time as text", r"^\d+:\d\d / 10:00")

    orca.begin("3 s on the seek bar while it plays")
    chatter = orca.quiet(3)
    if len(chatter) > 3:
        raise Failure(f"{orca.step}: Orca said {len(chatter)} things: {chatter}")

    orca.begin("Right")
    key("Right")
    seconds = int(orca.wait_for("the new place in seconds", r"^\d{1,3}$"))
    if not 5 <= seconds < 60:
        raise Failure(f"{orca.step}: the seek bar said {seconds}")

    orca.begin("Shift+Tab to pause, Space")
    key("shift+Tab")
    orca.wait_for("下一个", r"^下一个")
    key("shift+Tab")
    orca.wait_for("pause", r"^暂停 check box")
    key("space")
    orca.wait_for("that pause is now on", r"^checked$")

    orca.begin("Shift+Tab back to the list")
    key("shift+Tab")
    orca.wait_for("上一个", r"^上一个")
    key("shift+Tab")
    orca.wait_for("the player area", r"^播放区")
    key("shift+Tab")
    orca.wait_for("the entry", "^" + re.escape(entry))
    # Its state first, then what its file holds ("正在播放；时长 10:00").
    orca.wait_for("that the entry plays", r"^正在播放(；.*)?\.?$")

    announced = [words for _, words in orca.spoken if "正在播放：" in words]
    if len(announced) != 1:
        raise Failure(f"the entry that plays was announced {len(announced)} times: {announced}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--spoken", required=True)
    parser.add_argument("--window", required=True)
    parser.add_argument("--entry", required=True)
    parser.add_argument("--transcript", required=True)
    args = parser.parse_args()
    orca = Orca(args.spoken, args.transcript)
    try:
        walk(orca, args.window, args.entry)
    except (Failure, subprocess.CalledProcessError) as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        return 1
    finally:
        orca.write()
    return 0


if __name__ == "__main__":
    sys.exit(main())
