/*
 * Waits on one socket with a time limit, and sends a queue's blocks in gathered writes until the
 * queue is empty or the system refuses more. Neither function keeps state between calls.
 */
#include "SocketIo.h"

namespace net {

bool WaitReady(WinSOCKET handle, bool forWriting, int timeoutMs) {
    fd_set ready;
    fd_set failed;
    FD_ZERO(&ready);
    FD_ZERO(&failed);
    FD_SET(handle, &ready);
    FD_SET(handle, &failed);  // a connect that fails is told here
    // Whole seconds and the rest in microseconds: 2500 ms becomes 2 s and 500000 us.
    timeval timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    const int result = ::select(0, forWriting ? nullptr : &ready, forWriting ? &ready : nullptr,
                                forWriting ? &failed : nullptr, &timeout);
    // A timeout gives 0 and an error a negative result, so both are false; a failed connect counts
    // as ready.
    return result > 0;
}

int WriteQueued(platform::SendQueue& queue, WinSOCKET handle) {
    while (!queue.Empty()) {
        platform::SendQueue::Part blocks[platform::SendQueue::kPartsPerWrite];
        const size_t count = queue.FrontParts(blocks, platform::SendQueue::kPartsPerWrite);
        WSABUF parts[platform::SendQueue::kPartsPerWrite];
        for (size_t i = 0; i < count; ++i) {
            parts[i].buf = blocks[i].bytes;
            parts[i].len = static_cast<ULONG>(blocks[i].length);
        }
        WinDWORD written = 0;
        if (::WSASend(handle, parts, static_cast<WinDWORD>(count), &written, 0, nullptr,
                      nullptr) != 0) {
            const int error = ::WSAGetLastError();
            if (error == WSAEINTR) continue;
            return error == WSAEWOULDBLOCK ? 0 : error;
        }
        // With 1000 bytes gathered and 600 accepted, the next pass starts at the 601st.
        queue.Consume(written);
        // A short write goes round again: only a refused one brings FD_WRITE back.
    }
    return 0;
}

}  // namespace net
