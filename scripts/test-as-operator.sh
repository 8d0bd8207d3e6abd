#!/bin/bash
# The plain build's tests once more, and a short soak, as an operator runs the program
# (scripts/as-operator: an unprivileged user, a desktop's file limit), so that a test that
# passes only as root fails here.
#
# As root, that user gets a copy of the build it owns, mounted over the build's own path in
# a mount namespace of this run alone: the tests and ctest name the build by that path.
# Run by an ordinary user, the tests have already run as that user: only the soak runs.
#
# Usage: test-as-operator.sh BUILD_DIR SOAK_SECONDS [CTEST_ARGS...]
set -euo pipefail
scripts=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "$1")
soak_seconds=$2
shift 2

soak() {
    "$scripts/as-operator" env SOAK_SECONDS="$soak_seconds" QT_QPA_PLATFORM=offscreen \
        "$build/tests/soak" --gtest_brief=1
}

if [ "$(id -u)" -ne 0 ]; then
    echo "As $(id -un): the tests ran as this user already; the soak for $soak_seconds s."
    cd "$build" && soak
    exit
fi

uid=${OPERATOR_UID:-65534}
gid=${OPERATOR_GID:-65534}
source_dir=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
can() { setpriv --reuid="$uid" --regid="$gid" --clear-groups test "$@"; }

# The first folder above the checkout that the user may not enter (as /root), if any.
closed=
path=
IFS=/ read -ra parts <<< "${source_dir%/*}"
for part in "${parts[@]}"; do
    [ -n "$part" ] || continue
    path=$path/$part
    if ! can -x "$path"; then closed=$path; break; fi
done

# A folder of this run's own: the copy, and the place the checkout is mounted on meanwhile.
work=$(mktemp -d /tmp/zarvio-operator-build.XXXXXX)
trap 'rm -rf "$work"' EXIT
copy=$work/build
source_mount=$work/source
mkdir "$copy" "$source_mount"
cp -a "$build/." "$copy/"
rm -rf "$copy/Testing"
chown -R "$uid:$gid" "$copy"

echo "As uid $uid, 1,024 files: the plain build's tests, then the soak for $soak_seconds s."
export -f soak
export scripts build soak_seconds source_dir closed copy source_mount
unshare --mount --propagation private bash -euo pipefail -c '
    if [ -n "$closed" ]; then
        # An open folder in its place holding only the checkout, in this run alone.
        mount --bind "$source_dir" "$source_mount"
        mount -t tmpfs -o mode=755 operator "$closed"
        mkdir -p "$source_dir"
        mount --bind "$source_mount" "$source_dir"
        mkdir -p "$build"
    fi
    mount --bind "$copy" "$build"
    cd "$build"
    "$scripts/as-operator" ctest "$@"
    soak' test-as-operator "$@"
