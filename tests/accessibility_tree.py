#!/usr/bin/python3
"""Reads Tavrin's main window through AT-SPI, as a screen reader would, and checks it:
the window, the menu 文件, the player area, the list with one item per entry, the
control bar's buttons and bars with their Chinese names and roles, the seek bar's
value in whole seconds with the time as its description, the time as text; then
presses 静音 (a check box) through the Action interface and waits for it to be
checked, under the same name. Run by accessibility_test.sh.

Usage: accessibility_tree.py --pid PID --entry TEXT... [--dump FILE]
"""

import argparse
import sys
import time

import pyatspi

# The control bar, in its order: name, role. Pause and mute are check boxes, checked
# while on, under one name.
CONTROLS = [
    ("上一个", "push button"),
    ("暂停", "check box"),
    ("下一个", "push button"),
    ("进度", "slider"),
    ("已播放 / 总长", "label"),
    ("静音", "check box"),
    ("音量", "slider"),
    ("音轨、字幕和速度", "push button"),
    ("全屏", "push button"),
]


class Failure(Exception):
    pass


def children(node):
    try:
        return [child for child in node if child is not None]
    except Exception:  # a node that went away while it was read
        return []


def walk(node, depth=0):
    yield node, depth
    for child in children(node):
        yield from walk(child, depth + 1)


def find(root, role, name=None):
    for node, _ in walk(root):
        if node.getRoleName() == role and (name is None or node.name == name):
            return node
    return None


def wait_for(what, probe, seconds=15):
    deadline = time.monotonic() + seconds
    while True:
        found = probe()
        if found:
            return found
        if time.monotonic() > deadline:
            raise Failure(f"timed out waiting for {what}")
        time.sleep(0.2)


def main_window(pid):
    def probe():
        for app in children(pyatspi.Registry.getDesktop(0)):
            try:
                if app.get_process_id() != pid:
                    continue
            except Exception:
                continue
            for window in children(app):
                if window.getRoleName() == "frame" and window.name == "Tavrin":
                    return window
        return None

    return wait_for("the main window on the accessibility bus", probe)


def dump(window, path):
    # Role and name, and the description in parentheses where there is one.
    lines = []
    for node, depth in walk(window):
        line = "  " * depth + node.getRoleName() + (f" {node.name}" if node.name else "")
        if node.description and node.description != node.name:
            line += f" ({node.description})"
        lines.append(line)
    with open(path, "w", encoding="utf-8") as out:
        out.write("\n".join(lines) + "\n")


def check(window, entries):
    menu_bar = find(window, "menu bar")
    files = menu_bar and (find(menu_bar, "menu item", "文件") or find(menu_bar, "menu", "文件"))
    if not files:
        raise Failure("no menu 文件 in the menu bar")
    items = [node.name for node, _ in walk(files) if node.getRoleName() == "menu item" and node.name != "文件"]
    if items[:3] != ["打开", "打开单个文件", "删除"]:
        raise Failure(f"the menu 文件 holds {items}")

    area = find(window, "filler", "播放区")
    if area is None:
        raise Failure("no player area named 播放区")

    playlist = find(window, "list")
    if playlist is None:
        raise Failure("no list")
    items = [node.name for node in children(playlist) if node.getRoleName() == "list item"]
    if items != entries:
        raise Failure(f"the list's items are {items}, not the entries {entries}")

    bar = find(area, "filler", "播放控制")
    if bar is None:
        raise Failure("no control bar named 播放控制")
    shown = [(node.name, node.getRoleName()) for node in children(bar)]
    missing = [control for control in CONTROLS if control not in shown]
    if missing:
        raise Failure(f"the control bar lacks {missing}; it holds {shown}")
    order = [control for control in shown if control in CONTROLS]
    if order != CONTROLS:
        raise Failure(f"the control bar's order is {order}")

    # Nothing plays: the seek bar is at 0 s of 0 s, in seconds, and says so as text.
    seek = find(bar, "slider", "进度")
    if "Value" not in seek.get_interfaces():
        raise Failure("the seek bar has no value")
    value = seek.queryValue()
    if (value.currentValue, value.maximumValue) != (0.0, 0.0):
        raise Failure(f"the seek bar's value is {value.currentValue} of {value.maximumValue}")
    if seek.description != "0:00 / 0:00":
        raise Failure(f"the seek bar's description is {seek.description!r}")
    time = find(bar, "label", "已播放 / 总长")
    if "Text" not in time.get_interfaces() or time.queryText().getText(0, -1) != "0:00 / 0:00":
        raise Failure("the time has no text to read")

    mute = find(bar, "check box", "静音")
    if is_checked(mute):
        raise Failure("静音 is checked before it is pressed")
    action = mute.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    if not names:
        raise Failure("静音 offers no action")
    press = names.index("Press") if "Press" in names else 0
    action.doAction(press)

    def pressed():
        mute.clearCache()
        return mute.name == "静音" and is_checked(mute)

    wait_for(f"静音 to be checked after its action {names[press]}", pressed, 5)


def is_checked(node):
    return node.getState().contains(pyatspi.STATE_CHECKED)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pid", type=int, required=True)
    parser.add_argument("--entry", action="append", default=[])
    parser.add_argument("--dump")
    args = parser.parse_args()
    try:
        window = main_window(args.pid)
        if args.dump:
            dump(window, args.dump)
        check(window, args.entry)
    except Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
