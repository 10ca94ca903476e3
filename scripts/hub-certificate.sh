#!/usr/bin/env bash
# Makes the local hub portal's self-signed certificate <folder>/server.pem
# and its key <folder>/server.key (365 days). It names every address the
# portal is reached by here: localhost, 127.0.0.1 and this machine's name.
# One made earlier is kept unless its key is missing, it lacks one of those
# names, or it has expired or expires within 30 days: then a new one is made.
# The folder is made when it does not exist (a fresh board install has no
# /opt/vesk/config). scripts/run-hub.sh runs it at every start; on a board
# the owner runs it once.
#
#   hub-certificate.sh <folder>
set -uo pipefail
me="hub-certificate.sh"
# Ends with the reason no certificate was made.
refuse() {
  echo "$me: no certificate made in ${folder:-the folder}: $*; the portal serves plain HTTP only" >&2
  exit 1
}
folder="${1:-}"
[ -n "$folder" ] || {
  echo "usage: $me <folder>   (on a board: $me /opt/vesk/config)" >&2
  exit 2
}
command -v openssl >/dev/null 2>&1 || refuse "openssl is not installed (Debian: apt-get install openssl)"
if [ ! -d "$folder" ]; then
  made="$(mkdir -p -- "$folder" 2>&1)" || refuse "cannot make the folder: ${made#mkdir: }"
fi
if [ ! -w "$folder" ] || [ ! -x "$folder" ]; then
  refuse "the folder is not writable"
fi
certificate="$folder/server.pem"
key="$folder/server.key"
renew_before=$((30 * 86400))

names="DNS:localhost, IP Address:127.0.0.1"
host_name="$(uname -n)"
if [[ "$host_name" =~ ^[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?$ ]] && [ "$host_name" != localhost ]; then
  names="$names, DNS:$host_name"
fi

why=""
if [ -s "$certificate" ]; then
  held="$(openssl x509 -in "$certificate" -noout -ext subjectAltName 2>/dev/null | sed -n '2s/^[[:space:]]*//p')"
  if [ ! -s "$key" ]; then
    why="has no key"
  elif [[ ", $held, " != *", $names, "* ]]; then
    why="does not name all of $names"
  elif ! openssl x509 -in "$certificate" -noout -checkend "$renew_before" >/dev/null 2>&1; then
    why="has expired or expires within 30 days ($(openssl x509 -in "$certificate" -noout -enddate 2>/dev/null))"
  else
    exit 0
  fi
fi

# The key is readable by its owner only from the start.
if ! said="$(umask 077 && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 365 \
  -subj /CN=localhost -addext "subjectAltName=${names//IP Address:/IP:}" \
  -keyout "$key" -out "$certificate" 2>&1)"; then
  refuse "openssl failed: $(grep -v '^[[:space:]]*$' <<<"$said" | grep -v '^-*$' | head -n 2 | tr '\n' ' ')"
fi
chmod 600 "$key"
chmod 644 "$certificate"
[ -z "$why" ] || echo "$me: the portal's certificate $why; made a new one: $certificate"
exit 0
