#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The man pages format without a warning from groff or man, and korvel-cli(1)
# documents every option of `korvel-cli --help` and every form and charset
# that korvel-cli names.
# Usage: man_pages_test.sh KORVEL_CLI KORVEL_CLI_PAGE [OTHER_PAGE...]
set -euo pipefail
command -v man >/dev/null || { echo "man (man-db) is not installed: skipped"; exit 77; }
cli=$1
cli_page=$2
shift 2
failures=0

for page in "$cli_page" "$@"; do
  for locale in C C.UTF-8; do
    warnings=$(LC_ALL=$locale MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    if [[ -n $warnings ]]; then
      printf '%s (LC_ALL=%s):\n%s\n' "$page" "$locale" "$warnings"
      failures=$((failures + 1))
    fi
  done
done

# Every name korvel-cli knows must stand in its page in bold, as options and
# values do: man draws bold as "c BACKSPACE c" when it keeps the formatting.
bold=$(MAN_KEEP_FORMATTING=1 MANWIDTH=200 LC_ALL=C.UTF-8 man -l "$cli_page" 2>/dev/null |
  perl -ne 'while (/((?:([^\x08])\x08\2)+)/g) { ($w = $1) =~ s/.\x08//g; print "$w\n" }' | sort -u)
options=$("$cli" --help | grep -oE '^ +(-[[:alnum:]], )?--[[:alnum:]-]*' | tr -d ' ' | tr ',' '\n')
named_values() {  # the values listed in the usage error for option $1
  { "$cli" "$1" bogus 2>&1 >/dev/null || true; } | sed -n 's/.*(use \(.*\))$/\1/p' | sed 's/,/ /g; s/ or / /'
}
names="$options $(named_values -t) $(named_values -c)"
for name in $names; do
  if ! grep -qxF -- "$name" <<<"$bold"; then
    echo "$cli_page does not show $name in bold"
    failures=$((failures + 1))
  fi
done
[[ $(wc -w <<<"$names") -ge 10 ]] || { echo "too few names read off korvel-cli: $names"; failures=$((failures + 1)); }

if ((failures)); then
  echo "$failures man page check(s) failed"
  exit 1
fi
echo "man pages: all checks passed"
