# Bash completion for quire: its options after a dash, the formats of
# --from, else the files to open (texts, Markdown files, manual pages).
_quire() {
  local cur prev words cword
  _init_completion || return
  if [[ $prev == --from ]]; then
    COMPREPLY=($(compgen -W 'text markdown man' -- "$cur"))
  elif [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W '-h --help --version --from' -- "$cur"))
  else
    _filedir
  fi
} && complete -F _quire quire
