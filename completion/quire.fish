# Fish completion for quire: its options and the formats of --from, else
# the files to open (texts, Markdown files, manual pages).
complete -c quire -s h -l help -d 'show the help and leave'
complete -c quire -l version -d 'show the version and leave'
complete -c quire -l from -x -a 'text markdown man' -d 'the format of the texts'
