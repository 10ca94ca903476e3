# shellcheck shell=bash
# Sourced by the local hub's scripts and tests: what tells a process apart
# from any other that has the same pid later, in this boot or another. A
# process is named by three words, "<pid> <start> <boot>": its pid, the clock
# tick after boot at which it started (/proc/<pid>/stat), and the id of the
# boot it runs in (/proc/sys/kernel/random/boot_id).
read -r boot_id </proc/sys/kernel/random/boot_id

# Sets proc_start to the start tick of process $1 and proc_state to its
# state letter (Z once it has ended and is not yet reaped); fails when there
# is none.
process_stat() {
  local stat fields
  [[ "$1" =~ ^[0-9]+$ ]] || return 1
  read -r stat 2>/dev/null <"/proc/$1/stat" || return 1
  read -r -a fields <<<"${stat##*) }"
  proc_state="${fields[0]}"
  proc_start="${fields[19]}"
}

# Prints "<start> <boot>" of process $1; fails when there is none.
identity_of() {
  local proc_start proc_state
  process_stat "$1" || return 1
  echo "$proc_start $boot_id"
}

# True while process $1 runs and is the one that started at tick $2 of the
# boot $3.
is_running() {
  local proc_start proc_state
  [ "${3:-}" = "$boot_id" ] && process_stat "$1" && [ "$proc_state" != Z ] && [ "$proc_start" = "$2" ]
}

# named_then_checked <list> <name> <pid> <start>: run by a subshell that is
# about to become a program (exec). It appends its own line "<name> <pid>
# <start> <boot>" to <list> (its start does not change across exec), then
# fails unless the process <pid> that started at tick <start> still runs:
# the subshell then ends instead of becoming the program. A start after a
# run that was killed reads the run's lists only once the process that
# started the program has ended, so that every program of that run is named
# there, or never ran.
named_then_checked() {
  local self="$BASHPID" identity
  identity="$(identity_of "$self")" || return 1
  echo "$2 $self $identity" >>"$1" || return 1
  is_running "$3" "$4" "$boot_id"
}
