# SPDX-License-Identifier: MIT
# Bash completion for korvel-cli: its options, and the values of those that
# take one.  Installed as bash-completion/completions/korvel-cli, which
# bash-completion loads the first time korvel-cli is completed.

# The options, as `korvel-cli --help` lists them.
_korvel_cli_options='-t --to -c --charset --tolerant --scan --json -j --jobs --progress -h --help --version --'

# The values that option $1 takes, or failure when it takes none.
_korvel_cli_values() {
  case $1 in
    -t | --to) echo 'flashget qqdl thunder plain all' ;;
    -c | --charset) echo 'gbk gb18030 utf-8 auto' ;;
    -j | --jobs) echo "$(nproc 2> /dev/null || echo 1)" ;;
    *) return 1 ;;
  esac
}

# File names, completed as bash completes them for cat: quoted where they
# need it, with '/' after a directory.  bash-completion's _filedir where it
# is loaded; else compgen, with readline told that these are file names.
_korvel_cli_files() {
  if declare -F _filedir > /dev/null; then
    _filedir
    return
  fi
  local word=$cur
  word=${word#[\'\"]}
  word=${word//\\/}
  compopt -o filenames 2> /dev/null
  mapfile -t COMPREPLY < <(compgen -f -- "$word")
}

_korvel_cli() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]} option values i
  COMPREPLY=()

  # "--to=th" comes as the words "--to" "=" "th"; "--to=" as "--to" "=".
  option=$prev
  if [[ $cur == = ]]; then
    cur=''
  elif [[ $prev == = ]] && ((COMP_CWORD >= 2)); then
    option=${COMP_WORDS[COMP_CWORD - 2]}
  fi

  # A redirection takes a file name.
  if [[ $prev == *[\<\>] ]]; then
    _korvel_cli_files
    return
  fi
  # After "--" come addresses only, or with --scan file names.
  local scan=0 ended=0
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      --) ended=1 ;;
      --scan) ((ended)) || scan=1 ;;
    esac
  done

  if ((!ended)) && values=$(_korvel_cli_values "$option"); then
    mapfile -t COMPREPLY < <(compgen -W "$values" -- "$cur")
  elif ((!ended)) && [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$_korvel_cli_options" -- "$cur")
  elif ((scan)); then
    _korvel_cli_files
  fi
}

complete -F _korvel_cli korvel-cli
