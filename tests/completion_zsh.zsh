# What zsh's completion offers for the last of WORDS, one a line, with the
# completion functions of FOLDER: a zsh in a pseudo-terminal (zpty) types
# the words and a Tab, and compadd, wrapped, prints what it is given.
#   zsh -f completion_zsh.zsh FOLDER WORDS...
zmodload zsh/zpty || exit 1
zpty shell zsh -f -i
zpty -w shell "fpath=(${(q)1} \$fpath); autoload -Uz compinit; compinit -u -D"
zpty -w shell 'PROMPT=; RPROMPT=; bindkey "^I" complete-word; zstyle ":completion:*" insert-tab false'
# The marks are printed in two pieces, so that the shell's echo of the
# command that prints them does not match.
zpty -w shell 'finished() { print -r -- "@@""END@@" }; comppostfuncs=(finished exit)'
zpty -w shell 'compadd() {
  if [[ ${@[1,(i)(-|--)]} == *-(O|A|D)\ * ]]; then builtin compadd "$@"; return; fi
  local -a hits; builtin compadd -A hits "$@"; (( $#hits )) && print -rl -- "" "@@@"${^hits}
  builtin compadd "$@"
}'
zpty -w shell 'print -r -- "@@""READY@@"'
zpty -r shell line '*@@READY@@*' || exit 1
shift
zpty -w -n shell "${(j: :)@}"$'\t'
out=
while zpty -r shell line; do
  out+=$line
  [[ $out == *@@END@@* ]] && break
done
zpty -d shell
print -r -- ${out//$'\r'/} | sed -n 's/^@@@//p'
