#!/bin/sh
# Runs `--check-screen-recording out`, then requires what the timelapse compile leaves in
# out: its movie, not empty, and no folder of frames.
set -u
"$@"
status=$?
if [ "$status" -ne 0 ]; then
  exit "$status"
fi
movies=$(find out -maxdepth 1 -type f -name 'timelapse-*.mp4' -size +0c | wc -l)
if [ "$movies" -ne 1 ]; then
  echo "out holds $movies timelapse movies, expected one." >&2
  exit 1
fi
frames=$(find out -name 'timelapse-frames-*' | wc -l)
if [ "$frames" -ne 0 ]; then
  echo "The timelapse frames were left in out." >&2
  exit 1
fi
exit 0
