#!/bin/sh
# Stores both update switches, each unlike the last value the check gives it, and another
# value in the app's preferences, runs the command, then requires the preferences folder
# byte for byte as it was, so a check that writes its switches instead of shadowing them
# fails.
set -u
preferences="$XDG_CONFIG_HOME/Quillmoor"
mkdir -p "$preferences"
chmod 700 "$preferences"
printf '[General]\nSUAutomaticallyUpdate=true\nSUEnableAutomaticChecks=false\nupdateBetaChannel=false\n' \
  > "$preferences/app.quillmoor.conf"
chmod 600 "$preferences/app.quillmoor.conf"
rm -rf preferences-before
cp -Rp "$preferences" preferences-before
"$@"
status=$?
if ! diff -r preferences-before "$preferences" >&2; then
  echo "The preferences changed during the check." >&2
  exit 1
fi
exit "$status"
