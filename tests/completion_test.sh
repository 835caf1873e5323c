#!/bin/bash
# The bash completion of quire-bind: options after a dash (every one that
# its --help names), folders only after --pieces, files after -o, the
# machines after --target. Skipped
# (77) without bash-completion.
#   completion_test.sh SOURCE_DIR QUIRE_BIND
set -eu
source_dir=$1
binder=$2
helpers=/usr/share/bash-completion/bash_completion
[ -r "$helpers" ] || { echo "bash-completion is not installed: skipped"; exit 77; }
# shellcheck disable=SC1090
source "$helpers"
source "$source_dir/completion/quire-bind.bash"
fail() { echo "FAIL: $*" >&2; exit 1; }

# Completes the words as typed (the last one being completed) in $work.
complete_words() {
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="${COMP_WORDS[*]}"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _quire_bind quire-bind "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' '
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir pieces
touch notes.txt

[ "$(complete_words quire-bind --no)" = "--no-compress " ] || fail "--no: $(complete_words quire-bind --no)"
[ "$(complete_words quire-bind --d)" = "--dump " ] || fail "--d"
# The options the usage names, each once.
help_options=$("$binder" --help | grep -oE "(^|[][ ,|])--?[a-z][a-z-]*" | sed 's/^[][ ,|]//' |
  sort -u | tr '\n' ' ')
[ -n "$help_options" ] || fail "no options in the usage"
[ "$(complete_words quire-bind notes.txt -)" = "$help_options" ] ||
  fail "-: $(complete_words quire-bind notes.txt -), but the usage names $help_options"
[ "$(complete_words quire-bind notes.txt --tilde '')" = "error " ] || fail "--tilde"
# Nothing is offered after --width, --section-levels or --encoding (an empty reply).
[ "$(complete_words quire-bind notes.txt --encoding '')" = " " ] || fail "--encoding offers files"
[ "$(complete_words quire-bind notes.txt --pieces '')" = "pieces " ] || fail "--pieces offers files"
[ "$(complete_words quire-bind notes.txt -o no)" = "notes.txt " ] || fail "-o: $(complete_words quire-bind notes.txt -o no)"
[ "$(complete_words quire-bind no)" = "notes.txt " ] || fail "source"
[ "$(complete_words quire-bind notes.txt --from m)" = "man markdown " ] || fail "--from: $(complete_words quire-bind notes.txt --from m)"
# The machines after --target, each that --targets lists.
targets=$("$binder" --targets | cut -d' ' -f1 | sort | tr '\n' ' ')
[ "$(complete_words quire-bind notes.txt -o notes --target '')" = "$targets" ] ||
  fail "--target: $(complete_words quire-bind notes.txt -o notes --target ''), but --targets lists $targets"
complete -p quire-bind | grep -q _quire_bind || fail "not registered for quire-bind"
echo "completion: ok"
