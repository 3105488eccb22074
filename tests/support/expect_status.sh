#!/bin/sh
# Runs a self-check that must end with the given exit status (or one of a comma-separated
# list of them); succeeds only then.
# Usage: expect_status.sh STATUS[,STATUS...] COMMAND [ARGUMENT...]
expected=$1
shift
"$@"
status=$?
case ",$expected," in
*",$status,"*) exit 0 ;;
esac
echo "Self-check exit status $status, expected $expected" >&2
exit 1
