#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# A small mutation run: each mutant of scripts/mutants.txt (one line of storvane/ changed)
# is applied, built and tested with the native-asan preset, and the file is put back
# before the next one, also when a build fails or the run is interrupted. A mutant that
# fails a test is killed, one that passes every test survived, one that does not build is
# counted apart. Prints a line per mutant and the totals; the build and test output of
# each mutant is kept in build/mutation-check/NAME.log. Run by hand, not in the test
# command; takes about a minute per mutant.
#
# Usage: scripts/mutation-check.sh [--check] [--list FILE] [NAME...]
#   --check     only see that every mutant's text is where the list says; build nothing
#   --list      another list of mutants (default scripts/mutants.txt)
#   NAME...     only these mutants
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
list="$root/scripts/mutants.txt"
check_only=0
wanted=()
while (($#)); do
    case "$1" in
    --check) check_only=1 ;;
    --list)
        list=$2
        shift
        ;;
    -h | --help)
        sed -n '3,15p' "$0"
        exit 0
        ;;
    *) wanted+=("$1") ;;
    esac
    shift
done
cd "$root" || exit 2
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-6}
logs="$root/build/mutation-check"
mkdir -p "$logs"

# The mutants, read from the list: parallel arrays, one entry each.
names=() files=() occurrences=() originals=() replacements=()
read_list() {
    local line number=0
    while IFS= read -r line || [[ -n $line ]]; do
        number=$((number + 1))
        case "$line" in
        '' | '#'*) ;;
        'mutant '*)
            read -r _ name file nth <<< "$line"
            names+=("$name") files+=("$file") occurrences+=("$nth") originals+=("") replacements+=("")
            ;;
        '- '*) originals[${#names[@]} - 1]=${line:2} ;;
        '+ '*) replacements[${#names[@]} - 1]=${line:2} ;;
        *)
            echo "$list:$number: not a line of a mutant: $line" >&2
            exit 2
            ;;
        esac
    done < "$list"
}
read_list

# How often TEXT occurs in FILE.
occurrences_of() {
    ORIGINAL=$1 perl -0777 -ne 'my $n = () = /\Q$ENV{ORIGINAL}\E/g; print $n' "$2"
}

# Replaces the N-th occurrence of ORIGINAL in FILE with REPLACEMENT.
apply() {
    ORIGINAL=$2 REPLACEMENT=$3 NTH=$4 perl -0777 -pi -e \
        'my $seen = 0; s/\Q$ENV{ORIGINAL}\E/++$seen == $ENV{NTH} ? $ENV{REPLACEMENT} : $&/ge' "$1"
}

# The file being mutated and its saved copy: put back on every way out. The copy is
# written over the mutant (a new modification time), so the next build recompiles it.
saved=$(mktemp)
mutated=""
restore() {
    if [[ -n $mutated ]]; then
        cat "$saved" > "$mutated"
        mutated=""
    fi
}
trap 'restore; rm -f "$saved"' EXIT
trap 'restore; echo "interrupted; the tree is restored" >&2; exit 130' INT TERM

bad=0
for i in "${!names[@]}"; do
    file=${files[$i]}
    found=0
    [[ -f $file ]] && found=$(occurrences_of "${originals[$i]}" "$file")
    # Without N the text must be there once, so that the mutant cannot move unnoticed.
    if [[ -z ${originals[$i]} || -z ${replacements[$i]} ]] ||
        { [[ -z ${occurrences[$i]} ]] && ((found != 1)); } || ((found < ${occurrences[$i]:-1})); then
        echo "mutant ${names[$i]}: its text is not where the list says in $file (found $found times)" >&2
        bad=1
    fi
    occurrences[i]=${occurrences[$i]:-1}
done
((bad == 0)) || exit 2
if ((check_only)); then
    echo "${#names[@]} mutants, every one's text found"
    exit 0
fi

build_and_test() {
    cmake --build --preset native-asan > "$1" 2>&1 || return 2
    ctest --preset native-asan --stop-on-failure --timeout 300 >> "$1" 2>&1 || return 1
    return 0
}

echo "unmutated tree: building and testing"
cmake --preset native-asan > "$logs/unmutated.log" 2>&1 || {
    echo "the native-asan preset cannot be configured; see $logs/unmutated.log" >&2
    exit 2
}
if ! build_and_test "$logs/unmutated.log"; then
    echo "the unmutated tree does not build or pass its tests; see $logs/unmutated.log" >&2
    exit 2
fi

killed=0 survived=0 unbuilt=0 ran=0
results=()
for i in "${!names[@]}"; do
    name=${names[$i]}
    if ((${#wanted[@]})) && [[ " ${wanted[*]} " != *" $name "* ]]; then
        continue
    fi
    file=${files[$i]}
    cat "$file" > "$saved"
    mutated=$file
    apply "$file" "${originals[$i]}" "${replacements[$i]}" "${occurrences[$i]}"
    build_and_test "$logs/$name.log"
    outcome=$?
    restore
    ran=$((ran + 1))
    case $outcome in
    0)
        verdict=survived
        survived=$((survived + 1))
        ;;
    1)
        verdict=killed
        killed=$((killed + 1))
        ;;
    *)
        verdict="not building"
        unbuilt=$((unbuilt + 1))
        ;;
    esac
    results+=("$(printf '%-13s %s (%s)' "$verdict" "$name" "$file")")
    echo "${results[-1]}"
done

# The build tree is left as the unmutated sources make it.
cmake --build --preset native-asan > "$logs/restored.log" 2>&1 || echo "the restored tree does not build" >&2

echo
echo "summary"
printf '%s\n' "${results[@]}"
echo "killed $killed, survived $survived, not building $unbuilt, of $ran mutants"
((survived == 0))
