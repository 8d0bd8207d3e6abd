#!/usr/bin/env bash
# Keeps the layers apart: the terminal (tcpip/) reaches windows and sockets only through
# the platform headers, never Qt, Windows or the system's socket headers directly; the code
# both backends share (platform/core/) includes neither backend. Also keeps
# references to outside documents out of the code, and fixed names in the shared temporary
# folder out of the scripts and tests. Lists every offending line.
set -uo pipefail
cd "$(dirname "$0")/.."

failed=0

# report TITLE GREP-ARGS...: prints the matching lines under TITLE; marks the run failed.
report() {
    local title=$1 matches
    shift
    matches=$(grep -rnIE "$@" 2>/dev/null)
    if [ -n "$matches" ]; then
        echo "$title"
        printf '%s\n' "$matches" | sed 's/^/  /'
        failed=1
    fi
}

include='^[[:space:]]*#[[:space:]]*include[[:space:]]*<'
report "tcpip/ includes Qt headers (use the platform headers):" \
    -e "${include}(Q|qt)" tcpip
report "tcpip/ includes system socket headers (use the platform headers):" \
    -e "${include}(sys|netinet|arpa)/" \
    -e "${include}(unistd|netdb|ifaddrs|poll|fcntl)\\.h>" tcpip
windows_headers="${include}(win[a-z0-9_]*|ws2[a-z0-9_]*|commctrl|commdlg|shellapi|shlobj|objbase|ole2|mmsystem|tchar)\\.h>"
report "tcpip/ includes Windows headers (use the platform headers):" -i -e "$windows_headers" tcpip
# The public headers are the same on every system: no system's window or socket headers.
report "platform/include/ includes system window or socket headers:" -i \
    -e "$windows_headers" -e "${include}(Q|qt)" -e "${include}(sys|netinet|arpa)/" \
    platform/include
# What both backends share is written against core's own list of what a backend provides:
# no header of a backend, nor of Qt, from platform/core.
report "platform/core/ includes a backend's headers (write it against core's own list):" \
    -e '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<](\.\./)*(platform/)?(qt|win32|net|winsock)/' \
    -e "${include}(Q|qt)" platform/core
existing_dirs=()
for dir in tcpip platform tests bench; do
    [ -d "$dir" ] && existing_dirs+=("$dir")
done
report "References to outside documents:" -i \
    -e '\<spec(ification)?s?\>' -e '\<part[[:space:]]+[0-9]+\.[0-9]+' "${existing_dirs[@]}"

# A fixed name in the shared temporary folder is anyone's to plant first (a link to a file
# of the user's, followed when written). Scripts and tests make a folder of their own there
# (a mktemp template); the X server's own names are only looked at.
temporary_names=$(grep -rnIoE "/tm[p](/[^[:space:]\"'\`)]*)?" scripts tests bench fuzz Makefile |
                  grep -vE ':/tm[p]/([^:]*XXXXXX|\.X)')
if [ -n "$temporary_names" ]; then
    echo "Fixed names in the shared temporary folder (make a folder of its own: mktemp -d):"
    printf '%s\n' "$temporary_names" | sed 's/^/  /'
    failed=1
fi

if [ "$failed" -ne 0 ]; then
    echo "check-layers: FAILED" >&2
    exit 1
fi
echo "check-layers: OK"
