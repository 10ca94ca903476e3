#!/usr/bin/env bash
# The local hub portal's certificate (scripts/hub-certificate.sh, run by
# scripts/run-hub.sh at every start) against certificates planted by an
# earlier run: one that is missing, lacks its key or a name, has expired or
# expires within days is made again; a sound one is kept. A new one names
# every address, holds for more than 30 days and matches its key.
#
#   HubCertificate.sh <source folder>
set -euo pipefail
source_dir="$1"
work="$(mktemp -d /tmp/vesk-certificate-XXXXXX)"
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAILED: $*"
  exit 1
}

all_names="subjectAltName=DNS:localhost, IP:127.0.0.1"
host_name="$(uname -n)"
if [[ "$host_name" =~ ^[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?$ ]] && [ "$host_name" != localhost ]; then
  all_names="$all_names, DNS:$host_name"
fi

# plant <folder> <kind>: the certificate an earlier run left there.
plant() {
  local folder="$1" kind="$2"
  local request=(openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj /CN=localhost
    -keyout "$folder/server.key")
  case "$kind" in
    none) ;;
    sound) "${request[@]}" -x509 -days 365 -addext "$all_names" -out "$folder/server.pem" ;;
    no-key)
      "${request[@]}" -x509 -days 365 -addext "$all_names" -out "$folder/server.pem"
      rm "$folder/server.key"
      ;;
    lacks-host-name)
      "${request[@]}" -x509 -days 365 -addext "subjectAltName=DNS:localhost, IP:127.0.0.1" -out "$folder/server.pem"
      ;;
    expires-tomorrow) "${request[@]}" -x509 -days 1 -addext "$all_names" -out "$folder/server.pem" ;;
    expires-in-29-days) "${request[@]}" -x509 -days 29 -addext "$all_names" -out "$folder/server.pem" ;;
    expired)
      # Only "openssl ca" takes dates in the past.
      local ca="$folder/ca"
      mkdir "$ca"
      touch "$ca/index.txt"
      echo 01 >"$ca/serial"
      printf '[ca]\ndefault_ca=planted\n[planted]\ndatabase=%s\nnew_certs_dir=%s\nserial=%s\ndefault_md=sha256\npolicy=any\ncopy_extensions=copy\n[any]\ncommonName=supplied\n' \
        "$ca/index.txt" "$ca" "$ca/serial" >"$ca/ca.conf"
      "${request[@]}" -addext "$all_names" -out "$ca/request.pem"
      openssl ca -batch -notext -selfsign -config "$ca/ca.conf" -keyfile "$folder/server.key" \
        -in "$ca/request.pem" -out "$folder/server.pem" -startdate 20200101000000Z -enddate 20200102000000Z
      rm -rf "$ca"
      ;;
  esac
}

fingerprint() {
  openssl x509 -in "$1/server.pem" -noout -fingerprint -sha256 2>/dev/null || true
}

# kind of planted certificate, what the start does with it
cases=(
  "none|made"
  "sound|kept"
  "no-key|made"
  "lacks-host-name|made"
  "expired|made"
  "expires-tomorrow|made"
  "expires-in-29-days|made"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r kind outcome <<<"$entry"
  folder="$work/$kind"
  mkdir -p "$folder"
  plant "$folder" "$kind" >"$work/plant.out" 2>&1 || fail "$kind: could not plant: $(cat "$work/plant.out")"
  before="$(fingerprint "$folder")"
  said="$(bash "$source_dir/scripts/hub-certificate.sh" "$folder")" || fail "$kind: the script failed: $said"
  after="$(fingerprint "$folder")"
  certificate="$folder/server.pem"
  if [ "$outcome" = kept ]; then
    [ "$after" = "$before" ] || fail "$kind: a sound certificate was made again"
    [ -z "$said" ] || fail "$kind: it says \"$said\" about a sound certificate"
  else
    if [ -z "$after" ] || [ "$after" = "$before" ]; then
      fail "$kind: no new certificate was made"
    fi
    [ "$kind" = none ] || [[ "$said" == *"made a new one"* ]] || fail "$kind: it does not say it made a new one"
  fi
  openssl x509 -in "$certificate" -noout -checkend $((31 * 86400)) >/dev/null ||
    fail "$kind: the certificate expires within 31 days: $(openssl x509 -in "$certificate" -noout -enddate)"
  for check in "-checkhost localhost" "-checkip 127.0.0.1" "-checkhost $host_name"; do
    # shellcheck disable=SC2086 # option and value
    matched="$(openssl x509 -in "$certificate" -noout $check)"
    [[ "$matched" != *NOT* ]] || fail "$kind: $matched"
  done
  [ "$(openssl x509 -in "$certificate" -noout -pubkey)" = "$(openssl pkey -in "$folder/server.key" -pubout)" ] ||
    fail "$kind: the key does not match the certificate"
  [ "$(stat -c %a "$folder/server.key")" = 600 ] || fail "$kind: the key is readable by others"
  echo "$kind: $outcome${said:+ ($said)}"
done

# A folder that does not exist yet (a fresh board install) is made.
fresh="$work/fresh/opt/vesk/config"
said="$(bash "$source_dir/scripts/hub-certificate.sh" "$fresh" 2>&1)" || fail "a missing folder: $said"
[ -s "$fresh/server.pem" ] && [ -s "$fresh/server.key" ] || fail "a missing folder: no certificate made in it"

# Where no certificate can be made, the script says so, names itself and
# the reason, and fails. It looks for openssl before it runs any tool, so an
# empty folder is a PATH without openssl. Root may write to any folder: the
# read-only folder is offered to the account nobody.
no_openssl="$work/no-openssl"
mkdir "$no_openssl"
touch "$work/a-file"
read_only="$work/read-only"
mkdir "$read_only"
chmod 755 "$work"
chmod 555 "$read_only"
as_reader=()
[ "$(id -u)" != 0 ] || as_reader=(setpriv --reuid=65534 --regid=65534 --clear-groups)
# folder | PATH | what the message says
refusals=(
  "$work/a-file/config|$PATH|cannot make the folder"
  "$work/no-openssl-folder|$no_openssl|openssl is not installed"
  "$read_only|$PATH|the folder is not writable"
)
for entry in "${refusals[@]}"; do
  IFS='|' read -r folder path reason <<<"$entry"
  runner=()
  [ "$folder" != "$read_only" ] || runner=("${as_reader[@]}")
  # The script on standard input: the account nobody may not read the clone.
  if said="$(PATH="$path" "${runner[@]}" /bin/bash -s "$folder" <"$source_dir/scripts/hub-certificate.sh" 2>&1)"; then
    fail "$folder: the script succeeded without a certificate: $said"
  fi
  [[ "$said" == "hub-certificate.sh: "*"$reason"* ]] || fail "$folder: it says \"$said\", not why ($reason)"
  [ -z "$(ls -A "$folder" 2>/dev/null)" ] || fail "$folder: it left files where it refused"
  echo "refused: $said"
done
echo "the portal's certificate is made again when it is missing, lacks a name or a key, or (nearly) expired"
