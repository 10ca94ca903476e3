#!/usr/bin/env bash
# A run of the local hub whose scripts/run-hub.sh was killed (SIGKILL, as an
# out-of-memory kill or `kill -9` does) leaves what it started running; the
# next start on the same root and ports stops that, says so in one line,
# and starts as usual. Then SIGTERM leaves nothing of either run.
#   killed-up            run-hub.sh killed once up, with veskWatchDog stuck
#                        (SIGSTOP): the next start stops the daemons' starter
#                        first, which stops the daemons, killing the stuck
#                        one, before the manager (none runs when the manager
#                        gets SIGTERM). Before the kill, a second start while
#                        it runs is refused and changes nothing (it builds
#                        nothing either)
#   stopped-starter      run-hub.sh killed once up and its daemons' starter
#                        stopped (SIGSTOP): the next start kills the starter
#                        with what it left, comes up, and the files name it
#                        (a starter going on later would remove them). Its
#                        waits end in time: held still within them, it
#                        still moves on after 60 s, then 30 s
#   two-starts           two starts 0.2 s apart on a new root, whose claim
#                        takes the first 2 s and whose cleanup of the last
#                        run's files 2 s more: one comes up, the other is
#                        refused, naming it, and the files name the one up;
#                        a third start is refused
#   two-starts-killed    the same, 1 s apart, right after run-hub.sh was
#                        killed once up as in killed-up
#   killed-with-starter  run-hub.sh and the daemons' starter killed once up:
#                        the daemons are named in local-hub/programs only
#   held-lock            a start while another holds the root's lock (it is
#                        making its claim): SIGTERM ends it at once, not
#                        when its minute's wait for the lock ends, and it
#                        wrote nothing; a start held still for 30 s within
#                        that wait still gives up 60 s after it began
#   killed-starting      run-hub.sh killed while the Telegram mock makes its
#                        certificate, before the mocks listen
#   killed-naming        run-hub.sh killed once the mocks listen, while it
#                        writes their ports for hub-status.sh
#   killed-mock-started  run-hub.sh killed once the cloud node mock runs,
#                        held where it writes the mock's line
#   killed-simulator-started, killed-daemon-started
#                        run-hub.sh and the daemons' starter killed once the
#                        simulator (veskWatchDog) runs, the starter held
#                        where it writes the program's line for hub-status.sh
#   reused-pids          the root's files name pids that other programs
#                        took since, started before the start: the owner's,
#                        with this root in their environment, and others'
#                        (another root, one whose name starts with this
#                        one's, none), each named with a start or a boot
#                        that is not its own, or without a start as an
#                        older run command wrote them; the owner's in
#                        hub-daemons.pid and as the starter too. All of
#                        them are left running, the start comes up, and a
#                        run command's pid that another program took since
#                        does not refuse it, nor does a claim as an older
#                        run command wrote it ("<pid> <start>"), which does
#                        while that process runs. The one named exactly,
#                        which ignores SIGTERM, is killed. hub-status.sh
#                        shows only that one running.
#
#   LocalHubKilledRun.sh <source folder> <build folder> [way...]  (all without one)
set -euo pipefail
source_dir="$1"
build_dir="$2"
all_ways=(killed-up stopped-starter two-starts two-starts-killed held-lock killed-with-starter killed-starting
  killed-naming killed-mock-started killed-simulator-started killed-daemon-started reused-pids)
ways=("${@:3}")
[ ${#ways[@]} -gt 0 ] || ways=("${all_ways[@]}")
for way in "${ways[@]}"; do
  for known in "${all_ways[@]}"; do
    [ "$way" != "$known" ] || continue 2
  done
  echo "no way '$way'; the ways: ${all_ways[*]}" >&2
  exit 2
done

work="$(mktemp -d /tmp/vesk-killedrun-XXXXXX)"
work="$(cd "$work" && pwd -P)"
root=""
others=()
starts=()
source "$(dirname "$0")/../support/hub-stop.sh"
source "$source_dir/scripts/process-identity.sh"
cleanup() {
  local pid
  # A start the test held still when it was stopped.
  [ -z "$hub_pid" ] || kill -CONT "$hub_pid" 2>/dev/null || true
  for pid in "${starts[@]}"; do
    kill -TERM "$pid" 2>/dev/null || true
  done
  stop_hub
  for pid in "${others[@]}"; do
    kill -KILL "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
hub_deadline $((840 * ${#ways[@]}))
# Each wait of the test ends, saying what it waited for, by this time: well
# before the deadline above, so that the stop of the hub after a failure
# ends before it too.
waits_end=$((SECONDS + 660 * ${#ways[@]}))

# bound_wait <seconds>: sets deadline to that long from now, or to the end
# of the test's waits when that comes first, and within to the seconds
# between.
bound_wait() {
  deadline=$((SECONDS + $1))
  [ "$deadline" -le "$waits_end" ] || deadline=$waits_end
  within=$((deadline - SECONDS))
}

source "$(dirname "$0")/../support/hub-ports.sh"
reserve_port
telegram_port="$reserved_port"
ports=("$http_port" "$https_port" "$node_port" "$telegram_port")

# The start time (clock ticks after boot) of a live process; fails for none
# or a zombie.
live_start() {
  local proc_start proc_state
  process_stat "$1" && [ "$proc_state" != Z ] && echo "$proc_start"
}

out=""
fail() {
  echo "FAILED: $*"
  local said
  for said in "$work"/*.out; do
    echo "--- $(basename "$said"):"
    cat "$said"
  done
  exit 1
}

# The test's own openssl: while $work/hang exists, it hangs for the mock's
# test authority until the mock has ended, as a slow one would.
real_openssl="$(command -v openssl)"
real_cat="$(command -v cat)"
mkdir "$work/bin"
cat >"$work/bin/openssl" <<EOF
#!/usr/bin/env bash
case "\$*" in
  *"/CN=Vesk Test CA"*)
    if [ -e "$work/hang" ]; then
      touch "$work/making"
      while kill -0 "\$PPID" 2>/dev/null; do sleep 0.1; done
      exit 1
    fi
    ;;
esac
exec "$real_openssl" "\$@"
EOF
chmod +x "$work/bin/openssl"
# The test's own cat: while $work/hang-naming exists, reading the cloud node
# mock's port hangs (run-hub.sh reads it once the mocks listen, to name them
# with their ports).
cat >"$work/bin/cat" <<EOF
#!/usr/bin/env bash
case "\$*" in
  */cloudnode/port)
    if [ -e "$work/hang-naming" ]; then
      touch "$work/naming"
      while [ -e "$work/hang-naming" ] && kill -0 "\$PPID" 2>/dev/null; do sleep 0.1; done
      exit 1
    fi
    ;;
esac
exec "$real_cat" "\$@"
EOF
chmod +x "$work/bin/cat"

# The test's own mkdir: while $work/slow-claim exists, making a root's
# local-hub folder (a start's claim to a new root) takes 2 s, as on a busy
# machine, so that a second start comes while the first makes its claim.
real_mkdir="$(command -v mkdir)"
cat >"$work/bin/mkdir" <<EOF
#!/usr/bin/env bash
case "\$*" in
  */local-hub) [ ! -e "$work/slow-claim" ] || sleep 2 ;;
esac
exec "$real_mkdir" "\$@"
EOF
chmod +x "$work/bin/mkdir"

# The test's own find: while $work/slow-cleanup exists, a start's cleanup of
# the last run's files under local-hub takes 2 s, as on a busy machine.
real_find="$(command -v find)"
cat >"$work/bin/find" <<EOF
#!/usr/bin/env bash
case "\$*" in
  */local-hub*) [ ! -e "$work/slow-cleanup" ] || sleep 2 ;;
esac
exec "$real_find" "\$@"
EOF
chmod +x "$work/bin/find"

# The test's own cmake and mv hold a start where it names a program it has
# just started, for as long as the start runs: while $work/hold-mock
# exists, the list of mocks is made a pipe that nobody reads (cmake lays
# the data files just before the mocks start), so that writing the cloud
# node mock's line blocks; while $work/hold-program names a program, the
# daemons' starter's list that names it is not put in place.
real_cmake="$(command -v cmake)"
cat >"$work/bin/cmake" <<EOF
#!/usr/bin/env bash
if [ -e "$work/hold-mock" ] && [ ! -e "\$VESK_ROOT/local-hub/mocks" ]; then
  mkfifo "\$VESK_ROOT/local-hub/mocks"
fi
exec "$real_cmake" "\$@"
EOF
chmod +x "$work/bin/cmake"
real_mv="$(command -v mv)"
cat >"$work/bin/mv" <<EOF
#!/usr/bin/env bash
case "\$*" in
  *local-hub/programs.new*)
    if [ -e "$work/hold-program" ] && grep -q "^\$("$real_cat" "$work/hold-program") " "\$VESK_ROOT/local-hub/programs.new"; then
      touch "$work/holding"
      while [ -e "$work/hold-program" ] && kill -0 "\$PPID" 2>/dev/null; do sleep 0.1; done
      exit 1
    fi
    ;;
esac
exec "$real_mv" "\$@"
EOF
chmod +x "$work/bin/mv"

# The pid of a process of the root whose program file is $1; fails for none.
program_running() {
  local pid exe
  for pid in $(hub_processes); do
    exe="$(readlink "/proc/$pid/exe" 2>/dev/null)" || continue
    [[ "$exe" != */"$1" ]] || return 0
  done
  return 1
}

# The test's manager: the real one as its child. On SIGTERM it first notes
# its pid and which of the hub's daemons (as local-hub/programs names them)
# still run, in manager-term.log.
cat >"$work/bin/vesk-manager" <<EOF
#!/usr/bin/env bash
source "$source_dir/scripts/process-identity.sh"
"$build_dir/platform/manager/vesk-manager" "\$@" &
manager=\$!
termed=""
note() {
  local name pid start boot running=()
  while read -r name pid start boot _; do
    case "\$name" in
      dbus-daemon | vesk-manager) ;;
      *) ! is_running "\$pid" "\$start" "\$boot" || running+=("\$name") ;;
    esac
  done <"\$VESK_ROOT/local-hub/programs"
  echo "\$\$:\${running[*]}" >>"$work/manager-term.log"
  termed=1
  kill -TERM "\$manager"
}
trap note TERM
wait "\$manager"
status=\$?
if [ -n "\$termed" ]; then
  wait "\$manager"
  status=\$?
fi
exit "\$status"
EOF
chmod +x "$work/bin/vesk-manager"

# The environment of a start on the root and the test's ports.
start_env=(env PATH="$work/bin:$PATH" VESK_HUB_BUILD="$build_dir"
  VESK_MANAGER_BIN="$work/bin/vesk-manager" VESK_HTTP_PORT="$http_port" VESK_HTTPS_PORT="$https_port"
  VESK_NODE_PORT="$node_port" VESK_TELEGRAM_PORT="$telegram_port")

# run_hub <output file> [command before run-hub.sh ...]: starts the run
# command in the background on the root and the test's ports.
run_hub() {
  out="$1"
  shift
  "${start_env[@]}" VESK_ROOT="$root" "$@" bash "$source_dir/scripts/run-hub.sh" >"$out" 2>&1 &
  hub_started "$!" "$root"
}

# in_a_wait <pid>: whether run-hub.sh <pid> waits now, for the root's lock
# (a child flock) or in one of its waits' pauses (a child sleep).
in_a_wait() {
  local children=() pid command
  # The list ends without a newline: read fails and still sets it.
  read -r -a children 2>/dev/null <"/proc/$1/task/$1/children" || true
  for pid in "${children[@]}"; do
    read -r command 2>/dev/null <"/proc/$pid/comm" || continue
    [ "$command" != flock ] && [ "$command" != sleep ] || return 0
  done
  return 1
}

# await <line start> <what>: until run-hub.sh said it, for up to 10 minutes.
await() {
  local deadline within
  bound_wait 600
  while [ "$SECONDS" -lt "$deadline" ]; do
    grep -q "^$1" "$out" 2>/dev/null && return 0
    if ! kill -0 "$hub_pid" 2>/dev/null; then
      # It may have said it just before it ended.
      grep -q "^$1" "$out" 2>/dev/null && return 0
      fail "$way: run-hub.sh ended before $2"
    fi
    sleep 0.25
  done
  fail "$way: not $2 within $within s"
}

# await_pause <what>: until run-hub.sh pauses in a wait, begun after what
# the test last saw of it (it sets a wait's deadline before its first pause).
await_pause() {
  local deadline within
  bound_wait 600
  until in_a_wait "$hub_pid"; do
    kill -0 "$hub_pid" 2>/dev/null || fail "$way: run-hub.sh ended before $1"
    [ "$SECONDS" -lt "$deadline" ] || fail "$way: run-hub.sh did not begin $1 within $within s"
    sleep 0.05
  done
}

# await_end <seconds> <what>: until run-hub.sh ends, for up to that long
# after <what>; sets status to how it ended.
await_end() {
  local deadline within
  bound_wait "$1"
  while kill -0 "$hub_pid" 2>/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || fail "$way: run-hub.sh did not end within $within s of $2"
    sleep 0.1
  done
  status=0
  wait "$hub_pid" || status=$?
  hub_pid=""
}

# A start while a hub runs, in the background: it ends within 2 minutes, with
# status 1, saying only that run-hub.sh with pid $2 runs on the root. Its
# output goes to file $1.
refused() {
  local said="$1" running="$2" pid status=0 deadline within
  bound_wait 120
  "${start_env[@]}" VESK_ROOT="$root" bash "$source_dir/scripts/run-hub.sh" >"$said" 2>&1 &
  pid=$!
  starts+=("$pid")
  while kill -0 "$pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && fail "$way: a start while the hub runs did not end within $within s"
  wait "$pid" || status=$?
  check_refusal "$said" "$status" "$running"
}

# stub_start <output file>: a start on the root without a built tree named,
# of the run command copied beside a build script that only leaves the mark
# $work/built and fails: a start that is not refused ends there. Sets status.
stub="$work/stub-source"
mkdir -p "$stub/scripts"
cp "$source_dir/scripts/run-hub.sh" "$source_dir/scripts/process-identity.sh" "$stub/scripts/"
printf 'touch "%s/built"\nexit 1\n' "$work" >"$stub/scripts/build.sh"
printf 'echo gpio/veskGpio\n' >"$stub/scripts/hub-daemons.sh"
stub_start() {
  rm -f "$work/built"
  status=0
  VESK_ROOT="$root" bash "$stub/scripts/run-hub.sh" >"$1" 2>&1 || status=$?
}

# check_refusal <output file> <status> <pid>: the refusal of a start while
# run-hub.sh with that pid runs.
check_refusal() {
  local line="run-hub: a hub already runs on $root (run-hub.sh, pid $3); stop it first"
  [ "$2" = 1 ] || fail "$way: a start while the hub runs ended with status $2, not 1"
  [[ "$(cat "$1")" == "$line"* ]] && [ "$(wc -l <"$1")" = 1 ] ||
    fail "$way: a start while the hub of pid $3 runs said other than \"$line ...\": $(cat "$1")"
}

# True when process $1 is process $2 or one of its descendants.
descends_from() {
  local pid="$1" stat fields
  while [ "$pid" -gt 1 ]; do
    [ "$pid" != "$2" ] || return 0
    read -r stat 2>/dev/null <"/proc/$pid/stat" || return 1
    read -r -a fields <<<"${stat##*) }"
    pid="${fields[1]}"
  done
  return 1
}

# The root's files name run-hub.sh $1 and what it started, each with its own
# start and boot.
check_files_name() {
  local up="$1" name pid start boot port
  read -r pid start boot <"$root/local-hub/run-hub" || fail "$way: no local-hub/run-hub"
  [ "$pid" = "$up" ] && is_running "$pid" "$start" "$boot" ||
    fail "$way: local-hub/run-hub names \"$pid $start $boot\", not run-hub.sh $up, which is up"
  while read -r name pid start boot port; do
    is_running "$pid" "$start" "$boot" && descends_from "$pid" "$up" ||
      fail "$way: $name \"$pid $start $boot\" is not a running process that run-hub.sh $up started"
  done < <(cat "$root/local-hub/programs" "$root/local-hub/mocks")
  read -r pid start boot <"$root/local-hub/hub-daemons" || fail "$way: no local-hub/hub-daemons"
  is_running "$pid" "$start" "$boot" && descends_from "$pid" "$up" && [ "$pid" = "$(cat "$root/hub-daemons.pid")" ] ||
    fail "$way: local-hub/hub-daemons names \"$pid $start $boot\" and hub-daemons.pid" \
      "$(cat "$root/hub-daemons.pid"), not the starter of run-hub.sh $up"
}

# Two starts on the root, $1 s apart: one comes up and the other is refused,
# naming it; what the files name is the one up, and a third start is refused.
race_starts() {
  local gap="$1" pids=() said=() i up="" ended="" status deadline within
  bound_wait 600
  for i in 0 1; do
    [ "$i" = 0 ] || sleep "$gap"
    said[i]="$work/$way-start$i.out"
    "${start_env[@]}" VESK_ROOT="$root" bash "$source_dir/scripts/run-hub.sh" >"${said[$i]}" 2>&1 &
    pids[i]=$!
    starts+=("$!")
  done
  hub_root="$root"
  # Until one is up and the other has ended: a refused start ends within
  # 2 minutes of the other's "up". The one that ended first is looked at
  # at once: refused, naming the other, not a second start that went on.
  local up_since="" refused_one=""
  while :; do
    up="" ended=""
    for i in 0 1; do
      if ! kill -0 "${pids[$i]}" 2>/dev/null; then
        ended+="$i"
      elif grep -q '^run-hub: up after' "${said[$i]}"; then
        up+="$i"
      fi
    done
    if [ ${#ended} = 1 ] && [ -z "$refused_one" ]; then
      refused_one="$ended"
      status=0
      wait "${pids[$ended]}" || status=$?
      check_refusal "${said[$ended]}" "$status" "${pids[$((1 - ended))]}"
    fi
    [ ${#up} != 1 ] || [ ${#ended} != 1 ] || break
    [ ${#ended} != 2 ] || fail "$way: both starts ended, none came up"
    [ ${#up} != 2 ] || fail "$way: both starts came up"
    if [ ${#up} = 1 ]; then
      up_since="${up_since:-$SECONDS}"
      [ $((SECONDS - up_since)) -lt 120 ] ||
        fail "$way: start $up came up, and the other still runs 120 s later, not refused"
    fi
    [ "$SECONDS" -lt "$deadline" ] ||
      fail "$way: after $within s, of two starts $gap s apart ${#up} are up and ${#ended} ended"
    sleep 0.25
  done
  hub_started "${pids[$up]}" "$root"
  out="${said[$up]}"
  check_files_name "$hub_pid"
  refused "$work/$way-third.out" "$hub_pid"
  echo "($SECONDS s) $way: start $up came up, start $ended was refused"
}

# The killed run's manager, pid $1, got SIGTERM once none of its daemons ran.
check_manager_last() {
  local line
  line="$(grep "^$1:" "$work/manager-term.log")" || fail "$way: the killed run's manager $1 got no SIGTERM"
  [ "$line" = "$1:" ] ||
    fail "$way: the killed run's manager $1 got SIGTERM while these of its daemons ran: ${line#*:}"
}

# Kills run-hub.sh as the out-of-memory killer would.
kill_hub() {
  kill -KILL "$hub_pid"
  wait "$hub_pid" 2>/dev/null || true
  hub_pid=""
}

# SIGTERM to the second run; then nothing of either is left.
stop_and_check() {
  local deadline within
  bound_wait 300
  kill -TERM "$hub_pid"
  while kill -0 "$hub_pid" 2>/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || fail "$way: run-hub.sh did not end within $within s of SIGTERM"
    sleep 0.25
  done
  wait "$hub_pid" 2>/dev/null || true
  hub_pid=""
  local left port file
  left="$(hub_left)"
  [ -z "$left" ] || fail "$way: processes left: $left"
  for port in "${ports[@]}"; do
    if (exec 9<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      fail "$way: port $port still answers"
    fi
  done
  for file in hub-daemons.pid bus-address; do
    [ ! -e "$root/$file" ] || fail "$way: $file is left"
  done
}

said_line="run-hub: the last run on this root did not stop; stopping what it left running"

# held_within <what> <hold> <line> <stated> <least> <most>: once run-hub.sh
# pauses in its wait for <what>, holds it still for <hold> s, then until it
# says <line>; fails unless that came <least> to <most> s after the hold
# began. A wait measured in time still ends <stated> s after it began; one
# that counts its pauses would not count while held. Sets waited.
held_within() {
  local began
  await_pause "the wait for $1"
  began=$SECONDS
  kill -STOP "$hub_pid" || fail "$way: run-hub.sh ended before it was held still in the wait for $1"
  sleep "$2"
  kill -CONT "$hub_pid" || fail "$way: run-hub.sh ended while held still in the wait for $1"
  await "$3" "it ended its wait for $1"
  waited=$((SECONDS - began))
  if [ "$waited" -lt "$5" ] || [ "$waited" -gt "$6" ]; then
    fail "$way: the start ended its wait for $1 $waited s after it began, not $4"
  fi
}

# For stopped-starter: the start's waits for what the killed run left, 60 s
# for the stopped starter after its SIGTERM, then 30 s for what is left
# after theirs, are measured in time.
held_in_its_waits() {
  local gave_up
  await "$said_line" "stopping what the killed run left"
  held_within "the killed run's stopped starter" 30 \
    "run-hub: the last run's daemons' starter (pid $starter) did not stop within 60 s" 60 50 80
  gave_up=$waited
  held_within "what the killed run left" 15 \
    "run-hub: killing what the last run left that did not end within 30 s of SIGTERM" 30 22 42
  echo "($SECONDS s) $way: held still within its waits, the start moved on after $gave_up s (60), then $waited s (30)"
}

for way in "${ways[@]}"; do
  root="$work/hub-$way"
  mkdir -p "$root"
  started=$SECONDS
  killed_manager=""
  case "$way" in
    killed-up | stopped-starter | killed-with-starter | two-starts-killed)
      run_hub "$work/$way-1.out"
      await "run-hub: up after" "up"
      if [ "$way" = killed-up ]; then
        # In the background: a start that is not refused runs on as a hub.
        refused "$work/$way-refused.out" "$hub_pid"
        VESK_ROOT="$root" bash "$source_dir/scripts/hub-status.sh" --up >/dev/null ||
          fail "$way: the running hub does not answer after a second start was refused"
        # Without a built tree named it builds nothing either.
        stub_start "$work/$way-refused-unbuilt.out"
        [ ! -e "$work/built" ] || fail "$way: a start refused while the hub runs built the programs first"
        check_refusal "$work/$way-refused-unbuilt.out" "$status" "$hub_pid"
      fi
      starter="$(cat "$root/hub-daemons.pid")"
      killed_manager="$(awk '$1 == "vesk-manager" { print $2 }' "$root/local-hub/programs")"
      kill_hub
      if [ "$way" = killed-with-starter ]; then
        kill -KILL "$starter"
        killed_manager=""
      elif [ "$way" = stopped-starter ]; then
        starter_identity="$(identity_of "$starter")" || fail "$way: the daemons' starter $starter is gone"
        kill -STOP "$starter"
        killed_manager=""
      else
        kill -STOP "$(awk '$1 == "veskWatchDog" { print $2 }' "$root/local-hub/programs")"
      fi
      if [ "$way" = two-starts-killed ]; then
        touch "$work/slow-cleanup"
        race_starts 1
        rm "$work/slow-cleanup"
      else
        run_hub "$work/$way-2.out"
        [ "$way" != stopped-starter ] || held_in_its_waits
        await "run-hub: up after" "up again"
      fi
      [ -z "$killed_manager" ] || check_manager_last "$killed_manager"
      if [ "$way" = stopped-starter ]; then
        # shellcheck disable=SC2086 # the identity's two words
        ! is_running "$starter" $starter_identity || fail "$way: the killed run's stopped starter $starter still runs"
        check_files_name "$hub_pid"
      fi
      ;;
    two-starts)
      touch "$work/slow-claim" "$work/slow-cleanup"
      race_starts 0.2
      rm "$work/slow-claim" "$work/slow-cleanup"
      ;;
    held-lock)
      exec {held}>>"$root/run-hub.lock"
      flock -n "$held" || fail "$way: cannot lock $root/run-hub.lock"
      run_hub "$work/$way.out" {held}>&-
      await_pause "the wait for the root's lock"
      kill -TERM "$hub_pid"
      await_end 30 "SIGTERM while it waited for the lock"
      exec {held}>&-
      [ "$status" = 143 ] || fail "$way: run-hub.sh waiting for the lock ended with status $status on SIGTERM"
      [ ! -e "$root/local-hub" ] || fail "$way: run-hub.sh waiting for the lock wrote $(ls "$root/local-hub")"
      echo "($SECONDS s) $way: SIGTERM ended a start waiting for the lock, which wrote nothing"
      # The wait for the lock is measured in time: a start held still for
      # 30 s within it still gives up 60 s after it began to wait.
      exec {held}>>"$root/run-hub.lock"
      flock -n "$held" || fail "$way: cannot lock $root/run-hub.lock again"
      run_hub "$work/$way-timed.out" {held}>&-
      held_within "the root's lock" 30 \
        "run-hub: another start on $root has held $root/run-hub.lock for 60 s; try again" 60 55 80
      await_end 30 "giving up the lock"
      exec {held}>&-
      [ "$status" = 1 ] || fail "$way: the second start ended with status $status, not 1, when it gave up the lock"
      [ ! -e "$root/local-hub" ] || fail "$way: the second start wrote $(ls "$root/local-hub")"
      echo "($SECONDS s) $way: a start held still within its wait for the lock gave up after $waited s"
      continue
      ;;
    killed-starting | killed-naming)
      if [ "$way" = killed-starting ]; then
        mark=making hang=hang what="the mock's certificate was begun" late="the mock's certificate was not begun"
      else
        mark=naming hang=hang-naming what="the mocks listened" late="the mocks did not listen"
      fi
      touch "$work/$hang"
      rm -f "$work/$mark"
      run_hub "$work/$way-1.out"
      bound_wait 600
      while [ ! -e "$work/$mark" ] && [ "$SECONDS" -lt "$deadline" ]; do
        kill -0 "$hub_pid" 2>/dev/null || fail "$way: run-hub.sh ended before $what"
        sleep 0.25
      done
      [ -e "$work/$mark" ] || fail "$way: $late within $within s"
      kill_hub
      rm -f "$work/$hang"
      run_hub "$work/$way-2.out"
      await "run-hub: root folder" "its mocks listened"
      ;;
    killed-mock-started | killed-simulator-started | killed-daemon-started)
      case "$way" in
        killed-mock-started)
          touch "$work/hold-mock"
          what="the cloud node mock listens" program=""
          ;;
        killed-simulator-started) what="the simulator runs" program=vesk-hwsim ;;
        killed-daemon-started) what="veskWatchDog runs" program=veskWatchDog ;;
      esac
      [ -z "$program" ] || echo "$program" >"$work/hold-program"
      run_hub "$work/$way-1.out"
      bound_wait 600
      while :; do
        if [ -n "$program" ]; then
          [ ! -e "$work/holding" ] || ! program_running "$program" || break
        else
          [ ! -s "$root/cloudnode/port" ] || break
        fi
        kill -0 "$hub_pid" 2>/dev/null || fail "$way: run-hub.sh ended before $what"
        [ "$SECONDS" -lt "$deadline" ] || fail "$way: not held once $what within $within s"
        sleep 0.1
      done
      if [ -n "$program" ]; then
        starter="$(cat "$root/hub-daemons.pid")"
        kill_hub
        kill -KILL "$starter"
      else
        # The mock's line was not written: it is the pipe's.
        [ -p "$root/local-hub/mocks" ] || fail "$way: run-hub.sh was not held where it names the mock"
        kill_hub
      fi
      rm -f "$work/hold-mock" "$work/hold-program" "$work/holding"
      [ ! -p "$root/local-hub/mocks" ] || rm "$root/local-hub/mocks"
      run_hub "$work/$way-2.out"
      await "run-hub: up after" "up again"
      ;;
    reused-pids)
      mkdir -p "$root/local-hub"
      # Each outlives the test, so that a pid checked or killed below is
      # still the one started here: the owner's with this root, others'
      # without it.
      owners=()
      for _ in 1 2 3 4; do
        VESK_ROOT="$root" sleep 1000 &
        owners+=("$!")
      done
      env -u VESK_ROOT sleep 1000 &
      others+=("$!")
      VESK_ROOT="$work/other-hub" sleep 1000 &
      others+=("$!")
      VESK_ROOT="$root-2" sleep 1000 &
      others+=("$!")
      env --ignore-signal=TERM VESK_ROOT="$root" sleep 1000 &
      stubborn=$!
      # Process start times count in clock ticks: these start a tick or more
      # before the run command, as a killed run's processes do.
      sleep 0.1
      stubborn_start="$(live_start "$stubborn")" || fail "$way: the process ignoring SIGTERM did not start"
      kept=("${owners[@]}" "${others[@]}")
      others+=("${owners[@]}")
      kept_start=()
      for pid in "${kept[@]}"; do
        start="$(live_start "$pid")" || fail "$way: pid $pid, not the hub's, did not start"
        kept_start+=("$start")
      done
      # A claim as an older run command wrote it, "<pid> <start>": refused
      # while that process runs, not once its pid is another's.
      echo "${others[0]} ${kept_start[4]}" >"$root/local-hub/run-hub"
      stub_start "$work/$way-older-claim.out"
      [ ! -e "$work/built" ] || fail "$way: a start on an older run command's claim of a running process built"
      check_refusal "$work/$way-older-claim.out" "$status" "${others[0]}"
      echo "${others[0]} $((kept_start[4] + 1))" >"$root/local-hub/run-hub"
      stub_start "$work/$way-older-claim-taken.out"
      [ -e "$work/built" ] || fail "$way: a start on an older run command's claim, whose pid another program took" \
        "since, was refused: $(cat "$work/$way-older-claim-taken.out")"
      other_boot="$(cat /proc/sys/kernel/random/uuid)"
      # Named with a start a tick off, with another boot's id, or without a
      # start; only the stubborn one exactly.
      printf '%s\n' "dbus-daemon ${others[0]} $((kept_start[4] - 1)) $boot_id" \
        "vesk-manager ${owners[0]} $((kept_start[0] - 1)) $boot_id" \
        "veskGpio ${owners[1]} ${kept_start[1]} $other_boot" \
        "veskHttpd $stubborn $stubborn_start $boot_id" \
        "veskNetwork ${owners[2]}" >"$root/local-hub/programs"
      printf '%s\n' "cloudnode ${others[1]} $((kept_start[5] + 1)) $boot_id $node_port" \
        "telegrammock ${others[2]} ${kept_start[6]} $other_boot $telegram_port" >"$root/local-hub/mocks"
      echo "${owners[3]} $((kept_start[3] - 1)) $boot_id" >"$root/local-hub/hub-daemons"
      echo "${owners[3]}" >"$root/hub-daemons.pid"
      # A run command's pid, taken since by another program.
      echo "${others[0]} 1 $boot_id" >"$root/local-hub/run-hub"
      # hub-status.sh goes by the same starts and boots: the owner's programs
      # named a tick off or with another boot are none of the hub's.
      table="$(VESK_ROOT="$root" bash "$source_dir/scripts/hub-status.sh" 2>/dev/null)" || true
      for shown in "vesk-manager stopped" "veskGpio stopped" "veskHttpd running"; do
        grep -qE "^${shown% *} +${shown#* } " <<<"$table" ||
          fail "$way: hub-status.sh does not show ${shown% *} ${shown#* }:"$'\n'"$table"
      done
      run_hub "$work/$way.out"
      await "run-hub: up after" "up"
      grep -qxF "$said_line (pids $stubborn)" "$out" ||
        fail "$way: run-hub.sh did not say it stops exactly the pid $stubborn of this root"
      grep -qF "run-hub: the last run's files name pids without their starts (${owners[2]};" "$out" ||
        fail "$way: run-hub.sh did not say it stops nothing of the pid ${owners[2]} named without a start"
      for i in "${!kept[@]}"; do
        [ "$(live_start "${kept[$i]}")" = "${kept_start[$i]}" ] ||
          fail "$way: pid ${kept[$i]}, not the hub's, was stopped"
      done
      # Once reaped, its pid may be another process's: the same start time
      # is the same process.
      [ "$(live_start "$stubborn")" != "$stubborn_start" ] ||
        fail "$way: pid $stubborn of this root is still running"
      wait "$stubborn" 2>/dev/null || true
      # The owner's programs run with this root: they end before the check
      # that nothing of it is left.
      for pid in "${owners[@]}"; do
        kill -KILL "$pid"
        wait "$pid" 2>/dev/null || true
      done
      ;;
  esac
  case "$way" in
    two-starts) count=0 ;;
    *) count=1 ;;
  esac
  found="$(grep -c "^$said_line" "$out")" || true
  [ "$found" = "$count" ] ||
    fail "$way: run-hub.sh said $found times, not $count, what it stops of a last run: $(grep "^$said_line" "$out")"
  stopped="$(sed -n "s/^$said_line (pids \(.*\))\$/\1/p" "$out" | wc -w)"
  stop_and_check
  echo "($SECONDS s) $way: the next start stopped the $stopped processes named as left and started;" \
    "nothing left after it in $((SECONDS - started)) s"
done
echo "a start after a killed run stops what that run left, and only that, then starts; of two starts one runs"
