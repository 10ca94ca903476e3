#!/usr/bin/env bash
# Installs the build into a staging folder and checks the board's file tree:
# every unit's program, the bus policy, the manager service with its data
# and its unit.
# Usage: install-test.sh <build folder> <source folder>
set -euo pipefail
build=$1
source=$2
stage=$(mktemp -d)
trap 'rm -rf "$stage" "$stage.certificate.out"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# A destination outside the prefix would write to this machine's own tree.
absolute=$(grep -rh --include=cmake_install.cmake 'file(INSTALL DESTINATION "/' "$build" || true)
[ -z "$absolute" ] || fail "install destinations must be relative to the prefix: $absolute"

env -u DESTDIR cmake --install "$build" --prefix "$stage" >/dev/null

for unit in "$source"/deploy/systemd/*.service; do
    name=$(basename "$unit")
    [ -f "$stage/lib/systemd/system/$name" ] || fail "unit $name not installed"
    program=$(sed -n 's/^ExecStart=\([^ ]*\).*/\1/p' "$unit")
    [ -x "$stage$program" ] || fail "$name starts $program, which is not installed"
done
[ -x "$stage/opt/vesk/bin/veskWatchDog" ] || fail "veskWatchDog not installed"
# veskHttpd's HTTPS needs its TLS compatibility library beside it.
[ -f "$stage/opt/vesk/bin/libveskssl.so" ] || fail "libveskssl.so not installed beside veskHttpd"
for policy in "$source"/deploy/dbus/*.conf; do
    [ -f "$stage/etc/dbus-1/system.d/$(basename "$policy")" ] || fail "bus policy $(basename "$policy") not installed"
done
for file in vesk-manager seeds/mirad-socket.json catalogues/en.json; do
    [ -e "$stage/usr/lib/vesk-manager/$file" ] || fail "manager service: $file not installed"
done
# The stand-in manager has a unit for a board without the platform's own
# service; it owns the bus name the daemons call.
manager_unit="$stage/lib/systemd/system/vesk-manager.service"
[ -f "$manager_unit" ] || fail "the manager service's unit is not installed"
grep -qx 'ExecStart=/usr/lib/vesk-manager/vesk-manager' "$manager_unit" ||
    fail "the manager's unit does not start the installed manager"
grep -qx 'BusName=org.vesk.Manager' "$manager_unit" || fail "the manager's unit does not wait for org.vesk.Manager"
# Installing enables no unit: the owner enables the daemons (and the
# stand-in only where the platform lacks the service).
enabled=$(find "$stage" -path '*.wants/*' -o -path '*.requires/*')
[ -z "$enabled" ] || fail "the installation enables units: $enabled"
[ -f "$stage/opt/vesk/oled/font_vi.txt" ] || fail "display font not installed"

# The README's HTTPS step for a board, run as written on the fresh tree (its
# /opt/vesk/config under the staging folder): it makes the portal's pair.
certificate_step=$(grep -m 1 -x ' *bash scripts/hub-certificate.sh /opt/vesk/config' "$source/README.md") ||
    fail "the README gives no board HTTPS step 'bash scripts/hub-certificate.sh /opt/vesk/config'"
certificate_step=${certificate_step#"${certificate_step%%[! ]*}"}
(cd "$source" && ${certificate_step/ \/opt/ $stage/opt}) >"$stage.certificate.out" 2>&1 ||
    fail "'$certificate_step' fails on the installed tree: $(cat "$stage.certificate.out")"
rm -f "$stage.certificate.out"
for file in server.pem server.key; do
    [ -s "$stage/opt/vesk/config/$file" ] || fail "'$certificate_step' made no $file"
done
rm -f "$stage/opt/vesk/config/server.pem" "$stage/opt/vesk/config/server.key"

# Nothing of the tests is installed.
if find "$stage" -name '*_test' -o -name '*test*.sh' | grep -q .; then
    fail "test programs installed: $(find "$stage" -name '*_test')"
fi
# The installed programs answer --version without anything else of the hub.
"$stage/opt/vesk/bin/veskWatchDog" --version | grep -q "This file was built with:" \
    || fail "installed veskWatchDog does not run"
echo "staged tree complete"
