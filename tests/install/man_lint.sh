#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# man_lint.sh GROFF PAGE...: formats each man page with every groff warning turned on and fails
# when groff says anything at all, since groff itself exits 0 on warnings.
set -euo pipefail
groff=$1
shift
status=0
for page in "$@"; do
  report=$("$groff" -man -ww -z "$page" 2>&1) || status=1
  if [ -n "$report" ]; then
    printf '%s\n' "$report"
    status=1
  fi
done
exit $status
