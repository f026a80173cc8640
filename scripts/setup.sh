#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need, only those missing.
set -euo pipefail
packages=(
  cmake g++ ninja-build pkg-config clang
  qt6-base-dev qt6-svg-dev qt6-translations-l10n
  zlib1g-dev libminizip-dev
  libgtest-dev libgmock-dev libsqlite3-dev
  fonts-liberation2 xdg-utils poppler-utils cups printer-driver-cups-pdf
  python3 python3-dbfread unzip
  libdbd-xbase-perl clang-16 libclang-rt-16-dev
  python3-dbf
  libx11-dev libxcb1-dev
  xvfb openbox xdotool x11-utils
  dpkg-dev desktop-file-utils
  xvfb xdotool
)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The PDF print queue the print tests send a real job to. cups-pdf takes PostScript; the queue
# converts with pdftocairo, which keeps the fonts' text (the default ghostscript conversion
# redraws them as letterless Type 3 glyphs). Best effort: without rights or a scheduler the
# print test skips itself with the reason.
cups_down() { [[ "$(lpstat -r 2>&1 || true)" == *"not running"* ]]; }
keeps_text() { [[ "$(lpoptions -p VELT-PDF 2>/dev/null || true)" == *"pdftops-renderer=pdftocairo"* ]]; }
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo -n"
if command -v cupsd >/dev/null && command -v lpadmin >/dev/null; then
  if cups_down; then
    $SUDO cupsd >/dev/null 2>&1 || true
    for _ in $(seq 50); do
      cups_down || break
      sleep 0.1
    done
  fi
  if ! lpstat -v VELT-PDF >/dev/null 2>&1; then
    $SUDO lpadmin -p VELT-PDF -v cups-pdf:/ -E -m lsb/usr/cups-pdf/CUPS-PDF_opt.ppd >/dev/null 2>&1 || true
  fi
  if ! keeps_text; then
    $SUDO lpadmin -p VELT-PDF -o pdftops-renderer-default=pdftocairo >/dev/null 2>&1 || true
  fi
fi
