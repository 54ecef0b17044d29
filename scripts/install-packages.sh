#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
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
# Another install may hold the package database (two setups at once): wait for it.
lock_wait=(-o DPkg::Lock::Timeout=900)
as_root apt-get "${lock_wait[@]}" update -q
as_root env DEBIAN_FRONTEND=noninteractive apt-get "${lock_wait[@]}" install -y -q --no-install-recommends "${missing[@]}"
