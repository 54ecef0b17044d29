#!/usr/bin/env bash
# Installs the Debian packages given as arguments that are not installed yet (running
# apt-get update first); does nothing when all are there. Needs root (or sudo) only then.
# Usage: install-packages.sh LABEL PACKAGE...
set -euo pipefail
label=$1
shift

missing=()
for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2> /dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi
as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}
echo "$label: installing ${missing[*]}"
as_root apt-get update -q
as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
