#!/bin/sh
# Runs a self-check that must end with the given exit status; succeeds only then.
# Usage: expect_status.sh STATUS COMMAND [ARGUMENT...]
expected=$1
shift
"$@"
status=$?
if [ "$status" -ne "$expected" ]; then
  echo "Self-check exit status $status, expected $expected" >&2
  exit 1
fi
exit 0
