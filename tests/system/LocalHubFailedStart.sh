#!/usr/bin/env bash
# A start of the local hub that fails while the Telegram mock is making its
# certificates leaves nothing running the moment scripts/run-hub.sh has
# ended: the mock's openssl, whose parent the stop ends first, included. The
# test's own openssl (first on PATH) stands for a slow one: for the mock's
# test authority it hangs, after ending the mock itself in one case.
#   stop       SIGTERM to run-hub.sh while the certificate is being made
#   mock-ends  the mock ends before it listens
# and it hangs in one of two ways:
#   exec       it becomes the sleep
#   own-child  it starts a sleep of its own and waits for it: the sleep comes
#              to run-hub.sh only once the openssl has ended
#   late-child it ignores SIGTERM, so that run-hub.sh kills it 15 s after;
#              its child, which comes to run-hub.sh only then, gets SIGTERM
#              first too
#
#   LocalHubFailedStart.sh <source folder> <build folder>
set -euo pipefail
source_dir="$1"
build_dir="$2"

work="$(mktemp -d /tmp/vesk-failedstart-XXXXXX)"
root=""
source "$(dirname "$0")/../support/hub-stop.sh"
cleanup() {
  stop_hub
  rm -rf "$work"
}
trap cleanup EXIT
hub_deadline 540

source "$(dirname "$0")/../support/hub-ports.sh"

out=""
fail() {
  echo "FAILED: $*"
  echo "--- run-hub.sh said:"
  cat "$out" 2>/dev/null || true
  exit 1
}

real_openssl="$(command -v openssl)"
mkdir "$work/bin"
cat >"$work/bin/openssl" <<EOF
#!/usr/bin/env bash
case "\$*" in
  *"/CN=Vesk Test CA"*)
    [ ! -e "$work/end-mock" ] || kill -TERM "\$PPID"
    if [ -e "$work/late-child" ]; then
      bash -c 'trap "touch $work/termed; exit 0" TERM; sleep 600 & wait' &
      trap '' TERM
      touch "$work/making"
      wait
    fi
    if [ -e "$work/own-child" ]; then
      sleep 600 &
      touch "$work/making"
      wait
    fi
    touch "$work/making"
    exec sleep 600
    ;;
esac
exec "$real_openssl" "\$@"
EOF
chmod +x "$work/bin/openssl"

# way, how the openssl hangs, run-hub.sh's status, what it said
cases=(
  "stop|exec|143|"
  "mock-ends|exec|1|run-hub: the Telegram mock ended before it listened"
  "stop|own-child|143|"
  "mock-ends|own-child|1|run-hub: the Telegram mock ended before it listened"
  "stop|late-child|143|run-hub: killing what did not end within 15 s of SIGTERM"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r way hang expected said <<<"$entry"
  root="$work/hub-$way-$hang"
  out="$work/$way-$hang.out"
  rm -f "$work/making" "$work/end-mock" "$work/own-child" "$work/late-child" "$work/termed"
  [ "$way" != mock-ends ] || touch "$work/end-mock"
  [ "$hang" = exec ] || touch "$work/$hang"
  name="$way ($hang)"
  PATH="$work/bin:$PATH" VESK_ROOT="$root" VESK_HUB_BUILD="$build_dir" VESK_HTTP_PORT="$http_port" \
    VESK_HTTPS_PORT="$https_port" VESK_NODE_PORT="$node_port" \
    bash "$source_dir/scripts/run-hub.sh" >"$out" 2>&1 &
  hub_started "$!" "$root"
  for _ in $(seq 1 2400); do
    [ -e "$work/making" ] && break
    kill -0 "$hub_pid" 2>/dev/null || break
    sleep 0.25
  done
  [ -e "$work/making" ] || fail "$name: the mock's certificate was not begun"
  [ "$way" != stop ] || kill -TERM "$hub_pid"
  status=0
  wait "$hub_pid" || status=$?
  hub_pid=""
  left=()
  for pid in $(hub_processes); do
    left+=("$pid:$(tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline")")
  done
  [ ${#left[@]} -eq 0 ] || fail "$name: processes left: ${left[*]}"
  [ "$status" = "$expected" ] || fail "$name: run-hub.sh ended with status $status, not $expected"
  [ -z "$said" ] || grep -qF "$said" "$out" || fail "$name: run-hub.sh did not say \"$said\""
  [ "$hang" != late-child ] || [ -e "$work/termed" ] ||
    fail "$name: the openssl's child, which came to run-hub.sh when the openssl was killed, got no SIGTERM"
  echo "($SECONDS s) $name: nothing left when run-hub.sh ended (status $status)"
done
echo "a start that fails while a mock makes its certificates leaves nothing running, its openssl's child included"
