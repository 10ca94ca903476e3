#!/usr/bin/env bash
# Benchmark of veskHttpd on loopback, run by hand: requests per second and
# latency (wrk) for a static portal file and for GET /api/v1/device/buttons,
# next to Debian's own civetweb server serving the same file in the same run,
# veskHttpd's resident memory under that load, and the median round trip of
# one GetItem call to the manager service for scale.
#
#   scripts/bench-httpd.sh [seconds per run] [connections] [rounds]   (default 10, 16, 3)
#
# The servers take turns for the given number of rounds; the medians over the
# rounds are reported.
#
# Needs a built tree (VESK_HUB_BUILD, default build/) and Debian's wrk and
# civetweb packages (apt-get install wrk civetweb).
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir="$PWD"
seconds="${1:-10}"
connections="${2:-16}"
rounds="${3:-3}"
build="$(cd "${VESK_HUB_BUILD:-build}" 2>/dev/null && pwd -P)" ||
  { echo "bench-httpd: no built tree ${VESK_HUB_BUILD:-build}" >&2; exit 2; }

for tool in wrk civetweb curl; do
  command -v "$tool" >/dev/null || { echo "bench-httpd: $tool is not installed (apt-get install $tool)" >&2; exit 2; }
done
[ -x "$build/httpd/veskHttpd" ] || { echo "bench-httpd: build veskHttpd first (bash scripts/build.sh)" >&2; exit 2; }

if [ "${1:-}" != "--inside-bus" ]; then
  root="$(mktemp -d /tmp/vesk-bench-XXXXXX)"
  trap 'rm -rf "$root"' EXIT
  export VESK_ROOT="$root" VESK_DRY_RUN="$root/dry-run.journal"
  exec 3>&1
  bash platform/dbus/with-bus.sh -- bash "$0" --inside-bus "$seconds" "$connections" "$rounds" >"$root/bus.log" 2>&1
  exit $?
fi
# From here on: on the private bus, VESK_ROOT set; results go to descriptor 3.
seconds="$2"
connections="$3"
rounds="$4"
out() { echo "$@" >&3; }
threads=$((connections < 2 ? 1 : 2))

free_port() {
  /usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
www="$VESK_ROOT/opt/vesk/www"
mkdir -p "$VESK_ROOT/opt/vesk/config" "$VESK_ROOT/opt/vesk/log"
cp -r tests/httpd/portal "$www"
file="/index.html"

gdbus_call() {
  gdbus call --system --dest org.vesk.Manager --object-path /org/vesk/Manager --method "org.vesk.Manager.$1" "${@:2}" >/dev/null
}
# Plain HTTP, login page on: the API request carries a token, as the portal's do.
gdbus_call SetItem 102 PortalHttpsEnabled false
gdbus_call SetItem 103 LoginPageEnabled true
gdbus_call SetItem 604 buttons '[{"group":0,"id":0,"text":"Relay 1","type":"button","value":["false"]}]'

export VESK_HTTP_PORT VESK_HTTPS_PORT
VESK_HTTP_PORT="$(free_port)"
VESK_HTTPS_PORT="$(free_port)"
"$build/httpd/veskHttpd" --start >"$VESK_ROOT/veskHttpd.log" 2>&1 &
httpd=$!
civet_port="$(free_port)"
# civetweb with veskHttpd's connection settings.
civetweb -document_root "$www" -listening_ports "$civet_port" -num_threads 8 -enable_keep_alive yes -tcp_nodelay 1 \
  >"$VESK_ROOT/civetweb.log" 2>&1 &
civet=$!
trap 'kill -TERM $httpd $civet 2>/dev/null; wait $httpd $civet 2>/dev/null' EXIT

vesk="http://127.0.0.1:$VESK_HTTP_PORT"
for _ in $(seq 1 200); do
  curl -s -o /dev/null "$vesk$file" && curl -s -o /dev/null "http://127.0.0.1:$civet_port$file" && break
  sleep 0.1
done
token="$(curl -s -d '{"user":"admin","pass":"admin"}' "$vesk/api/v1/info/user/login" |
  sed -n 's/.*"returnCodeName": *"\([0-9a-f]*\)".*/\1/p')"
[ -n "$token" ] || { out "bench-httpd: no login token"; exit 1; }
status="$(curl -s -o /dev/null -w '%{http_code}' -H "Authorization: access-token=$token" "$vesk/api/v1/device/buttons")"
[ "$status" = 200 ] || { out "bench-httpd: the API request answers $status"; exit 1; }

# One GetItem round trip through the generated client library's bus: the
# median of 2000 calls from python3-dbus (its own overhead included).
getitem_median() {
  /usr/bin/python3 - <<'EOF'
import dbus, statistics, time
bus = dbus.SystemBus()
manager = dbus.Interface(bus.get_object("org.vesk.Manager", "/org/vesk/Manager"), "org.vesk.Manager")
times = []
for _ in range(2000):
    start = time.perf_counter()
    manager.GetItem(604)
    times.append(time.perf_counter() - start)
print(round(statistics.median(times) * 1e6))
EOF
}

# wrk's requests per second and its median latency in microseconds, printed
# and added to the label's lists.
run() {
  local label="$1" url="$2"
  shift 2
  local report
  report="$(wrk -t"$threads" -c"$connections" -d"${seconds}s" --latency "$@" "$url")"
  local rate median p99 errors
  rate="$(awk '/^Requests\/sec:/ {print $2}' <<<"$report")"
  median="$(awk '$1 == "50%" {v = $2; u = v; sub(/[0-9.]+/, "", u); sub(/[a-z]+$/, "", v);
    f = (u == "us") ? 1 : (u == "ms") ? 1000 : (u == "s") ? 1000000 : 0; printf "%d", v * f}' <<<"$report")"
  p99="$(awk '$1 == "99%" {print $2}' <<<"$report")"
  errors="$(awk '/Non-2xx|Socket errors/' <<<"$report")"
  printf '  %-32s %10s req/s   median %6s us   p99 %8s  %s\n' "$label" "$rate" "$median" "$p99" "$errors" >&3
  local name="${label%% *}"
  eval "${name}_rates+=($rate); ${name}_medians+=($median)"
}

median_of() {
  printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}

out "bench-httpd: $connections connections, ${seconds}s per run, $rounds rounds, $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
rss_idle="$(awk '/^VmRSS/ {print $2}' "/proc/$httpd/status")"
( while kill -0 $httpd 2>/dev/null; do awk '/^VmRSS/ {print $2}' "/proc/$httpd/status"; sleep 0.2; done ) \
  >"$VESK_ROOT/rss.samples" 2>/dev/null &
sampler=$!
# The servers take turns, so that each sees the same changes of machine load.
civetweb_rates=() vesk_rates=() api_rates=() civetweb_medians=() vesk_medians=() api_medians=()
ratios=() gaps=() getitems=()
for round in $(seq 1 "$rounds"); do
  getitems+=("$(getitem_median)")
  out "round $round: GetItem round trip (python3-dbus) median ${getitems[-1]} us"
  run "civetweb static $file" "http://127.0.0.1:$civet_port$file"
  run "vesk static $file" "$vesk$file"
  run "api GET /api/v1/device/buttons" "$vesk/api/v1/device/buttons" -H "Authorization: access-token=$token"
  ratios+=("$(awk -v a="${vesk_rates[-1]}" -v b="${civetweb_rates[-1]}" 'BEGIN {printf "%.2f", a / b}')")
  gaps+=($((api_medians[-1] - vesk_medians[-1])))
done
kill "$sampler" 2>/dev/null || true
wait "$sampler" 2>/dev/null || true
peak_rss="$(sort -n "$VESK_ROOT/rss.samples" | tail -1)"

getitem_us="$(median_of "${getitems[@]}")"
out "medians over the rounds:"
out "  civetweb static  $(median_of "${civetweb_rates[@]}") req/s, median $(median_of "${civetweb_medians[@]}") us"
out "  veskHttpd static $(median_of "${vesk_rates[@]}") req/s, median $(median_of "${vesk_medians[@]}") us"
out "  API request      $(median_of "${api_rates[@]}") req/s, median $(median_of "${api_medians[@]}") us"
out "veskHttpd resident memory: ${rss_idle} kB idle, ${peak_rss} kB peak under load"
out "static file: veskHttpd at $(median_of "${ratios[@]}") times civetweb's rate (rounds: ${ratios[*]}; target at least 0.8)"
out "API median minus static median: $(median_of "${gaps[@]}") us (rounds: ${gaps[*]}); three GetItem round trips: $(awk -v g="$getitem_us" 'BEGIN {printf "%d", 3 * g}') us"
