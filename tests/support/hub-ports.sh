# Sourced by the tests that start the local hub: three ports that were free a
# moment ago (http_port, https_port, node_port), held back from the other
# tests, which lock theirs in the same folder, until the sourcing script ends.
ports_dir="${TMPDIR:-/tmp}/vesk-test-ports"
mkdir -p "$ports_dir"
reserve_port() {
  local fd
  while :; do
    reserved_port="$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("", 0)); print(s.getsockname()[1])')"
    exec {fd}>"$ports_dir/$reserved_port"
    flock -n "$fd" && return
    exec {fd}>&-
  done
}
reserve_port
http_port="$reserved_port"
reserve_port
https_port="$reserved_port"
reserve_port
node_port="$reserved_port"
