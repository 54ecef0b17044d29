#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Makes a minimal Debian 12 (bookworm) system in DIR, of this machine's architecture, with
# debootstrap's minbase variant, and prints how long it took.
#
#   make-debian-root.sh DIR
#
# DIR must be absent or empty. The archive is the one this machine's apt sources name for
# bookworm; the new system's apt sources are this machine's bookworm entries (the release,
# its updates and its security archive), main only. The packages of the base system are kept
# as a tarball under /var/cache/storvane-debian-root and used again for a week, so that a
# second root is made without downloading them. Needs root; installs debootstrap if missing.
# Nothing is mounted in DIR: whoever enters it mounts what it needs.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
suite=bookworm
cache_dir=/var/cache/storvane-debian-root
cache_days=7

fail() {
    echo "make-debian-root: $*" >&2
    exit 1
}

[ $# -eq 1 ] || fail "usage: make-debian-root.sh DIR"
target=$1
[ "$(id -u)" -eq 0 ] || fail "needs root"
if [ -e "$target" ] && [ -n "$(ls -A "$target" 2>/dev/null)" ]; then
    fail "$target is not empty"
fi
started=$SECONDS

bash "$here/install-packages.sh" make-debian-root debootstrap

# "URI SUITE" for each enabled deb entry with the main component, from both the one-line and
# the deb822 form of the apt sources.
apt_entries() {
    local file
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$file" ] || continue
        awk '$1 == "deb" {
            i = 2
            if ($i ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
            for (c = i + 2; c <= NF; c++) if ($c == "main") { print $i, $(i + 1); break }
        }' "$file"
    done
    for file in /etc/apt/sources.list.d/*.sources; do
        [ -f "$file" ] || continue
        awk '
            function flush(   u, s, nu, ns, uris, suites) {
                if (types ~ /(^| )deb( |$)/ && components ~ /(^| )main( |$)/ && enabled != "no") {
                    nu = split(uri, uris, " "); ns = split(suite, suites, " ")
                    for (u = 1; u <= nu; u++) for (s = 1; s <= ns; s++) print uris[u], suites[s]
                }
                types = uri = suite = components = enabled = ""
            }
            /^#/ { next }
            /^[ \t]*$/ { flush(); next }
            {
                field = tolower($1); sub(/:$/, "", field)
                value = $0; sub(/^[^:]*:[ \t]*/, "", value)
                if (field == "types") types = value
                else if (field == "uris") uri = value
                else if (field == "suites") suite = value
                else if (field == "components") components = value
                else if (field == "enabled") enabled = tolower(value)
            }
            END { flush() }
        ' "$file"
    done
}

entries="$(apt_entries | awk -v suite="$suite" '$2 == suite || index($2, suite "-") == 1' | sort -u)"
mirror="$(awk -v suite="$suite" '$2 == suite { print $1; exit }' <<<"$entries")"
[ -n "$mirror" ] || fail "this machine's apt sources name no archive for $suite"
arch="$(dpkg --print-architecture)"

# The cached packages are made once at a time, into a temporary file moved into place, so
# that two roots made at once share one download.
mkdir -p "$cache_dir"
tarball="$cache_dir/$suite-$arch-minbase.tgz"
exec 9>"$cache_dir/lock"
flock 9
if [ -z "$(find "$tarball" -mtime -"$cache_days" 2>/dev/null)" ]; then
    echo "make-debian-root: downloading the base packages of $suite ($arch)"
    partial="$(mktemp "$cache_dir/partial.XXXXXX")"
    staging="$(mktemp -d "$cache_dir/staging.XXXXXX")"
    if ! debootstrap --variant=minbase --arch="$arch" --make-tarball="$partial" \
        "$suite" "$staging" "$mirror" >"$cache_dir/make-tarball.log" 2>&1; then
        rm -rf "$partial" "$staging"
        fail "debootstrap could not download the base packages: $(tail -n1 "$cache_dir/make-tarball.log")"
    fi
    rm -rf "$staging"
    chmod 644 "$partial"
    mv "$partial" "$tarball"
fi
flock -u 9

mkdir -p "$target"
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
if ! debootstrap --variant=minbase --arch="$arch" --unpack-tarball="$tarball" \
    "$suite" "$target" "$mirror" >"$log" 2>&1; then
    fail "debootstrap failed: $(tail -n1 "$log")"
fi
# The installed system's own check: apt runs in it and says so (read whole: a reader that
# stops at the first line could cut apt short).
apt_version="$(chroot "$target" apt-get --version 2>&1 || true)"
grep -q '^apt ' <<<"$apt_version" || fail "the new system in $target does not run apt: $(head -n1 <<<"$apt_version")"

awk '{ print "deb " $1 " " $2 " main" }' <<<"$entries" >"$target/etc/apt/sources.list"
# A booted Debian system has /etc/mtab as a link to the kernel's table (systemd makes it);
# minbase has no systemd, and nothing boots this system, so the link is made here.
[ -e "$target/etc/mtab" ] || [ -L "$target/etc/mtab" ] || ln -s ../proc/self/mounts "$target/etc/mtab"
echo "make-debian-root: Debian 12 ($suite, $arch, minbase) in $target in $((SECONDS - started)) s"
