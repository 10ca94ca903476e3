# Sourced by the tests that start the local hub: three ports that were free a
# moment ago (http_port, https_port, node_port), held back from the other
# tests, which lock theirs in the same folder, until the sourcing script ends.
ports_dir="${TMPDIR:-/tmp}/vesk-test-ports"
mkdir -p "$ports_dir"
reserve_port() {
  local fd
  while :; do
    # Below 32768, where the kernel's default range for outgoing
    # connections begins: no client socket of a parallel test takes it.
    reserved_port="$(/usr/bin/python3 -c 'import random, socket
s = socket.socket()
while True:
    try:
        s.bind(("", random.randint(15000, 32767)))
        break
    except OSError:
        pass
print(s.getsockname()[1])')"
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
