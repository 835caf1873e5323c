#!/bin/bash
# The completions of quire and quire-bind in bash, zsh and fish. After a
# dash each offers exactly the options that its program's --help names, so
# that an option added to a program but not to its completions fails here;
# and each offers the values, folders and files that an option or a source
# wants. A shell that is not installed (bash without bash-completion) is
# left out, with a line that says so; with none of them the test is
# skipped (77).
#   completion_test.sh SOURCE_DIR QUIRE QUIRE_BIND
set -eu
source_dir=$1
reader=$2
binder=$3
completions=$source_dir/completion
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# The words' candidates, sorted, one space after each; a folder's ending
# slash (fish's) is left out.
sorted() { sed 's|/$||' | sort -u | tr '\n' ' '; }

bash_helpers=/usr/share/bash-completion/bash_completion
complete_bash() {
  (
    # shellcheck disable=SC1090
    source "$bash_helpers"
    source "$completions/quire.bash"
    source "$completions/quire-bind.bash"
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="${COMP_WORDS[*]}"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    local function
    function=$(complete -p "$1" | sed -n 's/.*-F \([^ ]*\).*/\1/p')
    [ -n "$function" ] || { echo "(not registered)"; return; }
    "$function" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    [ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\n' "${COMPREPLY[@]}"
  ) | sorted
}
complete_zsh() { timeout 20 zsh -f "$source_dir/tests/completion_zsh.zsh" "$completions" "$@" | sorted; }
# fish makes its configuration and data folders even with --no-config: in
# a scratch home of its own, not in the home of whoever runs the tests nor
# among the files being completed.
complete_fish() {
  local line="$*"
  HOME=$fish_home XDG_CONFIG_HOME=$fish_home/.config XDG_DATA_HOME=$fish_home/.local/share \
    XDG_CACHE_HOME=$fish_home/.cache fish --no-config -c "source '$completions/quire.fish'; source '$completions/quire-bind.fish'; complete -C '$line'" |
    cut -f1 | sorted
}

# The options that a program's usage names, each once.
help_options() {
  "$1" --help | grep -oE "(^|[][ ,|])--?[a-z][a-z-]*" | sed 's/^[][ ,|]//' | sort -u | tr '\n' ' '
}
reader_options=$(help_options "$reader")
binder_options=$(help_options "$binder")
[ -n "$reader_options" ] && [ -n "$binder_options" ] || { echo "FAIL: no options in a usage" >&2; exit 1; }

work=$(mktemp -d)
fish_home=$(mktemp -d)
trap 'rm -rf "$work" "$fish_home"' EXIT
cd "$work"
mkdir pieces
touch notes.txt

shells=
[ -r "$bash_helpers" ] && shells="$shells bash" || echo "bash-completion is not installed: bash left out"
command -v zsh >/dev/null && shells="$shells zsh" || echo "zsh is not installed: left out"
command -v fish >/dev/null && shells="$shells fish" || echo "fish is not installed: left out"
[ -n "$shells" ] || { echo "no shell to complete in: skipped"; exit 77; }

# Words typed (the last one being completed, '' for a new word) and what
# every shell must offer.
check() {
  local shell=$1 wanted=$2
  shift 2
  local got
  got=$("complete_$shell" "$@")
  [ "$got" = "$wanted" ] || fail "$shell: '$*' offers '$got', not '$wanted'"
}
# The options after a dash, as --help names them; what differs is named.
check_options() {
  local shell=$1 wanted=$2
  shift 2
  local got word
  got=$("complete_$shell" "$@")
  for word in $wanted; do
    case " $got" in *" $word "*) ;; *) fail "$shell: the completion of $1 lacks $word, which its --help names" ;; esac
  done
  for word in $got; do
    case " $wanted" in *" $word "*) ;; *) fail "$shell: the completion of $1 offers $word, which its --help does not name" ;; esac
  done
}
for shell in $shells; do
  check_options "$shell" "$reader_options" quire -
  check_options "$shell" "$binder_options" quire-bind notes.txt -
  check "$shell" "notes.txt " quire no
  check "$shell" "notes.txt " quire-bind no
  check "$shell" "--no-compress " quire-bind --no
  check "$shell" "--dump " quire-bind --du
  check "$shell" "man markdown " quire-bind notes.txt --from m
  check "$shell" "man markdown " quire --from m
  check "$shell" "aarch64 " quire-bind notes.txt -o r --target a
  check "$shell" "error " quire-bind notes.txt --tilde ''
  check "$shell" "pieces " quire-bind notes.txt --pieces ''
  check "$shell" "notes.txt " quire-bind notes.txt -o no
  # Nothing is offered for a number or an encoding (no files).
  check "$shell" "" quire-bind notes.txt --encoding ''
  echo "$shell: checked"
done
# The values of an option are the same in every shell: one that gains a
# value in one completion gains it in all.
first=$(echo $shells | cut -d' ' -f1)
for option in --from --kind --target --tilde; do
  values=$("complete_$first" quire-bind notes.txt "$option" '')
  [ -n "$values" ] || fail "$first offers no value for $option"
  for shell in $shells; do
    [ "$shell" = "$first" ] || check "$shell" "$values" quire-bind notes.txt "$option" ''
  done
done
[ "$failures" -eq 0 ] || exit 1
echo "completion in$shells: ok"
