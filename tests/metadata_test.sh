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

# English defaults, which every desktop can show, and Simplified Chinese translations.
for key in GenericName Comment Keywords; do
    grep -qP "^$key=[\x20-\x7e]+\$" "$resources/tavrin.desktop" || fail "desktop entry: $key is not English"
    grep -qP "^$key\[zh_CN\]=.*\p{Han}" "$resources/tavrin.desktop" || fail "desktop entry: no Chinese $key"
done

# One metainfo file, named after its id: software centres look it up by that name.
metainfo=("$resources"/*.metainfo.xml)
[[ ${#metainfo[@]} -eq 1 ]] || fail "expected one metainfo file: ${metainfo[*]}"
id=$(sed -n 's:.*<id>\(.*\)</id>.*:\1:p' "${metainfo[0]}")
[[ $(basename "${metainfo[0]}") == "$id.metainfo.xml" ]] || fail "metainfo file is not named after its id $id"
appstreamcli validate --no-net --no-color "${metainfo[0]}" || fail "metainfo file is not valid"
# The software centre starts the program through the launcher entry named here.
grep -qF '<launchable type="desktop-id">tavrin.desktop</launchable>' "${metainfo[0]}" \
    || fail "metainfo names another launcher"
grep -qF '<project_license>GPL-3.0-or-later</project_license>' "${metainfo[0]}" || fail "metainfo: no project licence"
cmp -s "$1/LICENSE" /usr/share/common-licenses/GPL-3 || fail "LICENSE is not the text of the GPL version 3"

warnings=$(LC_ALL=C.UTF-8 groff -K utf8 -man -Tutf8 -ww -z "$resources/tavrin.1" 2>&1)
[[ -z "$warnings" ]] || fail "manual page: $warnings"
echo "metadata ok"
