#!/bin/sh
# Puts a folder where the first accessibility dump of `--check-flights out` goes, so the
# run fails after it has opened its preferences suite, then runs the command.
set -eu
mkdir -p out/Flights-live-ax-before.json
exec "$@"
