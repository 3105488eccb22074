#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Quillmoor need,
# and any further packages named as arguments (scripts/fuzz.sh adds clang 16).
# Idempotent: apt runs only when something is missing.
set -euo pipefail

PACKAGES=(
  # toolchain
  g++ cmake ninja-build pkg-config git
  # a faster linker for the test build (scripts/test.sh links with lld when it is there)
  lld
  # Qt 6 (Core, Gui, Widgets, Network, DBus, Concurrent come with qt6-base-dev)
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-svg-dev libxkbcommon-dev
  # alert sounds (QSoundEffect)
  qt6-multimedia-dev
  # the look: the UI font and the icon theme the symbols come from
  fonts-inter breeze-icon-theme
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # the start-up benchmark reads the first picture back from the X server (XDamage)
  libx11-dev libxdamage-dev
  # the bundled scripts and their tests (the OpenCode plugin's under Node)
  python3 nodejs
  # the SSH machine's collector and the Codex follow-ups run through ssh; the SSH source's
  # tests run their own sshd on 127.0.0.1
  openssh-client openssh-server
  # time zones for calendar days (QTimeZone reads /usr/share/zoneinfo)
  tzdata
  # a private message bus for the tray tests
  dbus-daemon
  # global shortcuts (X11 key grabs), and the X server and key presses their tests use
  libxcb-keysyms1-dev xvfb xauth xdotool
  # terminal jumps find the window that a terminal process owns
  libxcb1-dev
  # the notch panel's input region (XShape), its pointer tests (XTest) and whether the
  # pointer moved (XInput 2's raw motion)
  libxcb-shape0-dev libxcb-xtest0-dev libxcb-xinput-dev
  # quillmoor:// links and the desktop entries: xdg-mime, xdg-open, gio, desktop-file-validate
  xdg-utils desktop-file-utils libglib2.0-bin
  # the sound cues: sox makes them; the playback test records a private sound server
  sox pulseaudio pulseaudio-utils
  # dictated replies: on-device recognition and its English model; espeak-ng speaks the test phrase
  libpocketsphinx-dev pocketsphinx-en-us espeak-ng
  # the integrations' secrets (Secret Service through libsecret), and the fake service their tests run
  libsecret-1-dev python3-dbus python3-gi
  # the Calendar module: Evolution Data Server's client library and, for its test, the service itself
  libecal2.0-dev evolution-data-server
  # the day plan: spoken questions through speech-dispatcher and its espeak-ng voices (the app
  # never uses Qt's flite plugin; it is here so the tests show it is passed over) and the X
  # idle counter (the speech headers include QtQmlIntegration, which comes with qt6-declarative-dev)
  qt6-speech-dev qt6-declarative-dev qt6-speech-speechd-plugin speech-dispatcher speech-dispatcher-espeak-ng
  qt6-speech-flite-plugin
  libxcb-screensaver0-dev
  # sound devices and who records (libpulse), the curtain's display mirroring (xcb-randr) and the camera mirror
  libpulse-dev libxcb-randr0-dev gstreamer1.0-plugins-good
  # screen recording: X11 capture and FFmpeg's libraries (Debian's libavcodec carries libx264)
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libxcb-shm0-dev libxcb-xfixes0-dev
  # the Weather module's one-shot location: GeoClue (the tests use a fake of it)
  geoclue-2.0
  # updates from the app's own signed feed: signature checks and unpacking the archive
  libsodium-dev libarchive-dev
  # self-checks that read rendered text back: Tesseract and its English model
  libtesseract-dev tesseract-ocr-eng
  # what the caller adds
  "$@"
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
