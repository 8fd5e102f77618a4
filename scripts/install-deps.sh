#!/bin/sh
# Installs the Debian packages that building, running and testing Kivo need.
# Does nothing when they are all present.
set -e
PACKAGES="build-essential cmake pkg-config libgtk2.0-dev libglib2.0-dev libcairo2-dev \
libpango1.0-dev libfreetype-dev libx11-dev libasound2-dev libgtest-dev googletest \
xvfb xauth xfonts-base imagemagick poppler-utils libxml2-utils python3-mido lilypond \
python3-fontforge lilypond-fonts fonts-cantarell"

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
echo "Installing:$missing"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $missing
