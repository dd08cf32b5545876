#!/bin/bash
# Runs one command-line case: cases/NAME.sh runs in a fresh folder with the
# helpers of common.sh, and what it prints must equal cases/NAME.out
# (standard output) and cases/NAME.err (standard error) exactly; a missing
# file stands for no output.  The case itself must exit 0.
#
# usage: run_case.sh QUILLPACK CASE.sh
set -u
export QUILLPACK="$1"
case_file="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"
here="$(cd "$(dirname "$0")" && pwd)"
export CLI_TESTS="$here"
export SAMPLES="$here/../../cli/samples"

work="$(mktemp -d "${TMPDIR:-/tmp}/quillpack-cli.XXXXXX")"
# Readable by the unprivileged user that some cases run the tool as.
chmod 755 "$work"
cleanup() {
    chmod -R u+rwx "$work" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

mkdir "$work/case"
(
    cd "$work/case" || exit 99
    # shellcheck source=common.sh
    source "$here/common.sh"
    source "$case_file"
) >"$work/stdout" 2>"$work/stderr"
status=$?

expected_out="${case_file%.sh}.out"
expected_err="${case_file%.sh}.err"
[ -f "$expected_out" ] || expected_out=/dev/null
[ -f "$expected_err" ] || expected_err=/dev/null

failed=0
if ! diff -u --label expected-stdout --label actual-stdout "$expected_out" "$work/stdout"; then
    failed=1
fi
if ! diff -u --label expected-stderr --label actual-stderr "$expected_err" "$work/stderr"; then
    failed=1
fi
if [ "$status" -ne 0 ]; then
    echo "case exited with status $status"
    failed=1
fi
exit "$failed"
