#!/usr/bin/env bash
# `make install` and `make uninstall`: installs a build's files, stripped, under a prefix
# and takes them away again, with the folders the installation made.
#
# Usage: scripts/install-tree.sh install BUILD_DIR PREFIX
#        scripts/install-tree.sh uninstall BUILD_DIR
# The records stay in RECORDS_DIR (default BUILD_DIR): install_manifest.txt, CMake's list
# of the installed files, and install_folders.txt, the folders that were not there before.
set -euo pipefail

usage() {
    echo "usage: $0 install BUILD_DIR PREFIX | uninstall BUILD_DIR" >&2
    exit 2
}

[ $# -ge 2 ] || usage
action=$1
build=$2
records=${RECORDS_DIR:-$build}
manifest=$records/install_manifest.txt
folders=$records/install_folders.txt
records_apart=false  # kept elsewhere than where CMake writes its list
[ "$(realpath -m "$records")" = "$(realpath -m "$build")" ] || records_apart=true

install_tree() {
    local prefix scratch stage folder own_list=
    prefix=$(realpath -m "$1")
    scratch=$(mktemp -d /tmp/zarvio-install.XXXXXX)
    stage=$scratch/stage
    trap 'rm -rf "$scratch"' RETURN
    # CMake writes its list into the build folder; with the records apart, the build
    # folder's own list stays as it was.
    if $records_apart && [ -f "$build/install_manifest.txt" ]; then
        own_list=$scratch/install_manifest.txt
        cp -p "$build/install_manifest.txt" "$own_list"
    fi
    # A rehearsal into a staging folder names every folder the installation needs.
    DESTDIR=$stage cmake --install "$build" --prefix "$prefix" --strip >/dev/null
    mkdir -p "$records"
    touch "$folders"
    while IFS= read -r folder; do
        folder=$(realpath -m "$prefix/$folder")
        [ -d "$folder" ] || echo "$folder" >>"$folders"
    done < <(cd "$stage$prefix" && find . -type d)
    folder=$(dirname "$prefix")
    while [ ! -d "$folder" ]; do
        echo "$folder" >>"$folders"
        folder=$(dirname "$folder")
    done
    cmake --install "$build" --prefix "$prefix" --strip
    if $records_apart; then
        mv "$build/install_manifest.txt" "$manifest"
        [ -z "$own_list" ] || mv "$own_list" "$build/install_manifest.txt"
    fi
}

uninstall_tree() {
    local file folder
    if [ ! -f "$manifest" ]; then
        echo "install-tree.sh: nothing installed from $build (no $manifest)" >&2
        exit 1
    fi
    while IFS= read -r file || [ -n "$file" ]; do
        if [ -e "$file" ] || [ -L "$file" ]; then
            rm -f -- "$file"
            echo "-- Removed: $file"
        fi
    done <"$manifest"  # CMake ends its list without a line break
    # Deepest first; a folder that holds anything else stays.
    if [ -f "$folders" ]; then
        while IFS= read -r folder; do
            rmdir -- "$folder" 2>/dev/null || true
        done < <(sort -u "$folders" | awk -F/ '{ print NF "\t" $0 }' | sort -rn | cut -f2-)
    fi
    rm -f -- "$manifest" "$folders"
}

case $action in
    install)
        [ $# -eq 3 ] || usage
        install_tree "$3"
        ;;
    uninstall)
        [ $# -eq 2 ] || usage
        uninstall_tree
        ;;
    *)
        usage
        ;;
esac
