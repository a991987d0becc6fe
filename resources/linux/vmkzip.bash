# bash completion for vmkzip: the commands first, then each command's options
# as its own help lists them, else file names.
_vmkzip() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  if [ "$COMP_CWORD" -eq 1 ]; then
    COMPREPLY=($(compgen -W "list add extract test delete copy join sfx unsfx help --help --version" -- "$cur"))
    return
  fi
  if [ "${COMP_WORDS[1]}" = help ]; then
    COMPREPLY=($(compgen -W "list add extract test delete copy join sfx unsfx" -- "$cur"))
    return
  fi
  if [[ $cur == -* ]]; then
    local options
    options=$("${COMP_WORDS[0]}" "${COMP_WORDS[1]}" --help 2>/dev/null |
              grep -oE -- '(^|[ ,])--?[A-Za-z0-9][-A-Za-z0-9]*' | tr -d ' ,' | sort -u)
    # -q and -v are taken by every command.
    COMPREPLY=($(compgen -W "$options -q --quiet -v --verbose" -- "$cur"))
    return
  fi
  COMPREPLY=($(compgen -f -- "$cur"))
  compopt -o filenames 2>/dev/null
}
complete -F _vmkzip vmkzip
