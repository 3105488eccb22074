#!/bin/sh
# Registers a desktop entry for codex: links in the self-check's own HOME, then runs the
# command, so the thread link check finds a handler without touching the real desktop.
set -eu
mkdir -p "$XDG_DATA_HOME/applications"
cat > "$XDG_DATA_HOME/applications/quillmoor-check-codex.desktop" <<'ENTRY'
[Desktop Entry]
Type=Application
Name=Codex stand-in
Exec=true %u
MimeType=x-scheme-handler/codex;
NoDisplay=true
ENTRY
printf '[Default Applications]\nx-scheme-handler/codex=quillmoor-check-codex.desktop\n' > "$XDG_CONFIG_HOME/mimeapps.list"
exec "$@"
