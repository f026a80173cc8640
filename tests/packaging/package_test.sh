#!/usr/bin/env bash
# Builds the Debian package from the binaries of the build folder $1 with cpack ($2) and checks
# what an installation would get: the exact file list, the executables, the dependencies that
# dpkg-shlibdeps computed, a valid desktop entry, and the wrapper's choice of data folder.
set -uo pipefail
build="$1"
cpack="${2:-cpack}"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

(cd "$build" && "$cpack" -G DEB -B "$tmp/out" >"$tmp/cpack.log" 2>&1) || {
    cat "$tmp/cpack.log"
    echo "FAIL: cpack"
    exit 1
}
debs=("$tmp"/out/velt_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || {
    echo "FAIL: expected one velt_*.deb, got: ${debs[*]}"
    exit 1
}
deb="${debs[0]}"

# --- file list: exactly these files, nothing else -------------------------------------------
expected="./usr/bin/velt
./usr/bin/velt-avvia
./usr/bin/veltdb
./usr/share/applications/velt.desktop
./usr/share/doc/velt/copyright
./usr/share/icons/hicolor/scalable/apps/velt.svg"
listing=$(dpkg-deb -c "$deb")
actual=$(awk '$1 !~ /^d/ {print $NF}' <<<"$listing" | sort)
[ "$actual" = "$expected" ] || fail "file list differs:
--- expected
$expected
--- actual
$actual"

for program in velt veltdb velt-avvia; do
    grep -q "^-rwxr-xr-x .* \./usr/bin/$program\$" <<<"$listing" ||
        fail "/usr/bin/$program is not an executable file"
done

# --- control fields ---------------------------------------------------------------------------
[ "$(dpkg-deb -f "$deb" Package)" = velt ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = 1.14 ] || fail "version $(dpkg-deb -f "$deb" Version)"
depends=$(dpkg-deb -f "$deb" Depends)
# libqt6widgets6 and libc6 only appear when the dependencies were computed from the binaries.
for dep in libc6 libqt6widgets6 libqt6gui6 libqt6core6 libminizip1 qt6-translations-l10n \
    fonts-liberation2 xdg-utils; do
    grep -Eq "(^|, )$dep( |,|$)" <<<"$depends" || fail "Depends lacks $dep: $depends"
done

# --- the installed tree -----------------------------------------------------------------------
root="$tmp/root"
dpkg-deb -x "$deb" "$root"
desktop="$root/usr/share/applications/velt.desktop"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$desktop" || fail "desktop-file-validate"
else
    fail "desktop-file-validate is not installed"
fi
for line in "Name=VELT - Gestione Solarium" "Exec=velt-avvia" "Icon=velt" "Type=Application" \
    "Terminal=false"; do
    grep -qx "$line" "$desktop" || fail "desktop entry lacks: $line"
done
grep -q '^Categories=.*Office;' "$desktop" || fail "desktop entry not in category Office"
grep -q '^Comment=..*' "$desktop" || fail "desktop entry has no comment"
head -c 5 "$root/usr/share/icons/hicolor/scalable/apps/velt.svg" | grep -q '<svg' ||
    fail "icon is not an SVG picture"

# The packaged tool runs: without arguments it prints its usage and answers 2.
"$root/usr/bin/veltdb" >/dev/null 2>"$tmp/usage"
rc=$?
[ $rc -eq 2 ] && grep -q "veltdb" "$tmp/usage" || fail "packaged veltdb: rc $rc"

# --- the wrapper's data folder ----------------------------------------------------------------
# The packaged wrapper next to a stand-in velt that records the folder it was started in.
bin="$tmp/bin"
mkdir -p "$bin"
cp "$root/usr/bin/velt-avvia" "$bin/"
cat >"$bin/velt" <<'STANDIN'
#!/bin/sh
pwd >"$HOME/started-in"
STANDIN
chmod +x "$bin/velt"

# name | content of ~/.config/velt/cartella ("-" for no file) | expected folder ("-": refused)
cases=(
    "no file: ~/VELT created|-|@HOME@/VELT"
    "absolute folder with blanks|@HOME@/Dati salone|@HOME@/Dati salone"
    "CR LF and blanks around|  @HOME@/Dati salone  \r\n|@HOME@/Dati salone"
    "empty lines before|\n\n@HOME@/Dati salone\n|@HOME@/Dati salone"
    "tilde for the home|~/Dati salone|@HOME@/Dati salone"
    "missing share is not created|@HOME@/rete/VELT|-"
    "empty file|\n|-"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r name content want <<<"$entry"
    home="$tmp/home-$RANDOM$RANDOM"
    mkdir -p "$home/Dati salone"
    if [ "$content" != "-" ]; then
        mkdir -p "$home/.config/velt"
        printf "${content//@HOME@/$home}" >"$home/.config/velt/cartella"
    fi
    want="${want//@HOME@/$home}"
    HOME="$home" DISPLAY= WAYLAND_DISPLAY= "$bin/velt-avvia" 2>"$tmp/err"
    rc=$?
    if [ "$want" = "-" ]; then
        [ $rc -ne 0 ] || fail "$name: accepted"
        [ ! -e "$home/started-in" ] || fail "$name: velt was started"
        [ ! -e "$home/VELT" ] || fail "$name: ~/VELT was created"
        [ ! -e "$home/rete" ] || fail "$name: the missing folder was created"
        grep -q "velt-avvia: " "$tmp/err" || fail "$name: no message"
    else
        [ $rc -eq 0 ] || fail "$name: rc $rc: $(cat "$tmp/err")"
        [ "$(cat "$home/started-in" 2>/dev/null)" = "$want" ] ||
            fail "$name: started in '$(cat "$home/started-in" 2>/dev/null)', want '$want'"
    fi
done

if [ $failures -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "package $(basename "$deb"): all checks passed"
