# Through a pseudo-terminal: compressed data is neither written to nor read
# from a terminal without -f; decompressed data may go to one.
# usage: pty STREAMS -- ARGS: runs the tool with STREAMS on the terminal.
pty() {
    local streams=()
    while [ "$1" != "--" ]; do streams+=("$1"); shift; done
    shift
    echo "\$ quillpack $* (${streams[*]} on a terminal)"
    "$PYTHON" "$CLI_TESTS/pty_run.py" "${streams[@]}" -- "$QUILLPACK" "$@" 2>&1
}
echo hello > text
pty --out -- text
pty --out -- -c text
pty --out -- -cf --dict 1k text
pty --out -- -dc text.cmp
pty --in -- -d
pty --in -- -t
pty --in -- -l
pty --in --out --err -- -d text.cmp
listing
