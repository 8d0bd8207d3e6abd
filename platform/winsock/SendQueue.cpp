/*
 * Drains a stream's queue in order: each pass gathers up to kPartsPerWrite blocks from the front
 * into one WSASend, then removes just the bytes the system accepted.
 */
#include "SendQueue.h"

namespace net {

int WriteQueued(SendQueue& queue, WinSOCKET handle) {
    while (!queue.Empty()) {
        SendQueue::Part blocks[SendQueue::kPartsPerWrite];
        const size_t count = queue.FrontParts(blocks, SendQueue::kPartsPerWrite);
        WSABUF parts[SendQueue::kPartsPerWrite];
        for (size_t i = 0; i < count; ++i) {
            parts[i].buf = blocks[i].bytes;
            parts[i].len = static_cast<ULONG>(blocks[i].length);
        }
        WinDWORD written = 0;
        if (::WSASend(handle, parts, static_cast<WinDWORD>(count), &written, 0, nullptr,
                      nullptr) != 0) {
            const int error = ::WSAGetLastError();
            // Nothing was consumed, so the next pass gathers from the same front and no byte is
            // lost or sent twice.
            if (error == WSAEINTR) continue;
            return error == WSAEWOULDBLOCK ? 0 : error;
        }
        queue.Consume(written);
        // A short write goes round again: only a refused one brings FD_WRITE back.
    }
    return 0;
}

}  // namespace net
