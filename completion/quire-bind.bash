# Bash completion for quire-bind: its options, a folder after --pieces, the
# values of --from, --target, --tilde and --kind, and files after the options that
# name one and for the sources.
_quire_bind() {
  local cur prev words cword
  _init_completion || return
  case $prev in
    --pieces)
      _filedir -d
      return ;;
    -o | --image | --reader | --dump | --view)
      _filedir
      return ;;
    --from)
      COMPREPLY=($(compgen -W 'text markdown man pieces image' -- "$cur"))
      return ;;
    --kind)
      COMPREPLY=($(compgen -W 'classic unicode' -- "$cur"))
      return ;;
    --target)
      COMPREPLY=($(compgen -W 'x86_64 aarch64' -- "$cur"))
      return ;;
    --tilde)
      COMPREPLY=($(compgen -W 'error' -- "$cur"))
      return ;;
    --width | --section-levels | --encoding | --scheme)
      return ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W '-o --pieces --image --reader --target --targets --wrap --width --strict
                             --tilde --kind --encoding --stats --no-compress -q --dump --view --from
                             --section-levels --scheme -h --help --version' -- "$cur"))
  else
    _filedir
  fi
} && complete -F _quire_bind quire-bind
