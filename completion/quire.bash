# Bash completion for quire: its options after a dash, else the files to
# open (texts, Markdown files, manual pages).
_quire() {
  local cur prev words cword
  _init_completion || return
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W '-h --help --version' -- "$cur"))
  else
    _filedir
  fi
} && complete -F _quire quire
