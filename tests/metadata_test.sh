#!/bin/bash
# Checks the desktop metadata as the desktop's own tools read it: the launcher entry
# (desktop-file-validate), the software-centre entry (appstreamcli, offline, which fails
# on warnings too) and the manual page (groff, every warning enabled).
# Usage: metadata_test.sh SOURCE_DIR
set -euo pipefail
resources=$1/resources
fail() { echo "FAIL: $*" >&2; exit 1; }

# desktop-file-validate exits 0 on hints; anything it prints is a fault here.
report=$(desktop-file-validate "$resources/tavrin.desktop" 2>&1) || fail "desktop entry: $report"
[[ -z "$report" ]] || fail "desktop entry: $report"

appstreamcli validate --no-net --no-color "$resources/tavrin.metainfo.xml" \
    || fail "metainfo file is not valid"
# The software centre starts the program through the launcher entry named here.
grep -qF '<launchable type="desktop-id">tavrin.desktop</launchable>' "$resources/tavrin.metainfo.xml" \
    || fail "metainfo names another launcher"

warnings=$(LC_ALL=C.UTF-8 groff -K utf8 -man -Tutf8 -ww -z "$resources/tavrin.1" 2>&1)
[[ -z "$warnings" ]] || fail "manual page: $warnings"
echo "metadata ok"
