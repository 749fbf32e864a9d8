#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Drives korvel-cli's bash completion the way bash does (COMP_WORDS,
# COMP_CWORD, the function that `complete -p` names) and checks what it
# offers; then bash itself completes command lines (completion_in_bash.py).  Every option of `korvel-cli --help`, and every form and charset that
# korvel-cli names in its usage errors, must be offered.
# Usage: completion_test.sh KORVEL_CLI COMPLETION_FILE
set -euo pipefail
cli=$1
# shellcheck source=/dev/null
source "$2"

registration=$(complete -p korvel-cli)
[[ $registration =~ -F\ ([^ ]+) ]] || { echo "no completion function in: $registration"; exit 1; }
function=${BASH_REMATCH[1]}

failures=0

# The completions offered when the last of the words is completed, sorted,
# space-separated.  Words are split as bash splits them: "--to=th" is
# "--to" "=" "th".
offered() {
  COMP_WORDS=(korvel-cli "$@")
  COMP_CWORD=$#
  COMP_LINE="${COMP_WORDS[*]}"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  "$function" korvel-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  ((${#COMPREPLY[@]})) && printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd ' ' -
  return 0
}

expect() {  # EXPECTED WORD...
  local expected=$1 actual
  shift
  actual=$(offered "$@")
  if [[ $actual != "$expected" ]]; then
    printf 'korvel-cli %s<TAB>: offered [%s], expected [%s]\n' "$*" "$actual" "$expected"
    failures=$((failures + 1))
  fi
}

# Every word of $2 must be among those of $1.
expect_among() {  # WHAT OFFERED NAMED
  local word
  for word in $3; do
    if [[ " $2 " != *" $word "* ]]; then
      printf '%s %s is not offered (offered: %s)\n' "$1" "$word" "$2"
      failures=$((failures + 1))
    fi
  done
}

forms='all flashget plain qqdl thunder'
charsets='auto gb18030 gbk utf-8'
expect "$forms" -t ''
expect "$forms" --to ''
expect 'thunder' -t th
expect 'thunder' --to = th
expect "$forms" --to =
expect 'qqdl' -c gbk --to q
expect '--charset' --ch
expect "$charsets" -c ''
expect "$charsets" --charset =
expect 'utf-8' --charset = u
expect '--version' --v
expect '-t' -t
expect '--to --tolerant' --t
expect '--scan' --sc
expect '' abc ''
expect '' -t thunder ''
expect '' -- -
expect '' -t thunder -- --t

# After a redirection, file names.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
touch "$scratch/addresses.txt"
expect "$scratch/addresses.txt" -t thunder '<' "$scratch/addr"
# With --scan the arguments are files to scan.
touch "$scratch/page.html"
expect "$scratch/page.html" --scan "$scratch/pa"
expect "$scratch/page.html" --scan -- "$scratch/pa"
expect '' -- --scan "$scratch/pa"

# What korvel-cli itself names.
help_options=$("$cli" --help | grep -oE '^ +(-[[:alnum:]], )?--[[:alnum:]-]*' | tr -d ' ' | tr ',' '\n')
named_values() {  # the values listed in the usage error for option $1
  { "$cli" "$1" bogus 2>&1 >/dev/null || true; } | sed -n 's/.*(use \(.*\))$/\1/p' | sed 's/,/ /g; s/ or / /'
}
expect_among option "$(offered -)" "$help_options"
expect_among form "$(offered -t '')" "$(named_values -t)"
expect_among charset "$(offered -c '')" "$(named_values -c)"
[[ -n $help_options && -n $(named_values -t) && -n $(named_values -c) ]] || {
  echo "could not read the options, forms or charsets off korvel-cli"
  failures=$((failures + 1))
}

# bash itself, in a pseudo-terminal: the command line it runs after TAB.
python3 "$(dirname "$0")/completion_in_bash.py" "$2" || failures=$((failures + 1))

if ((failures)); then
  echo "$failures completion check(s) failed"
  exit 1
fi
echo "bash completion: all checks passed"
