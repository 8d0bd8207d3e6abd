// The system's errors as Windows Sockets codes: errno values.
#include <cerrno>

#include "SocketLayer.h"

namespace net {

// Several errno values share one Windows code. A zero must stay zero, because FinishConnect passes
// a successful SO_ERROR through here to OnConnect.
int ToWsaError(int posixError) {
    switch (posixError) {
    case 0: return 0;
    case EINTR: return WSAEINTR;
    case EACCES:
    case EPERM: return WSAEACCES;
    case EFAULT: return WSAEFAULT;
    case EINVAL: return WSAEINVAL;
    case EMFILE:
    case ENFILE: return WSAEMFILE;
    // EAGAIN has the same value on Linux, so a second label for it would not compile.
    case EWOULDBLOCK:
    case EINPROGRESS:
    case EALREADY: return WSAEWOULDBLOCK;
    case EBADF:
    case ENOTSOCK: return WSAENOTSOCK;
    case EMSGSIZE: return WSAEMSGSIZE;
    case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN: return WSAENETDOWN;
    case ENETUNREACH: return WSAENETUNREACH;
    case ECONNABORTED: return WSAECONNABORTED;
    case ECONNRESET: return WSAECONNRESET;
    case ENOBUFS:
    case ENOMEM:
    case ENOSPC: return WSAENOBUFS;  // ENOSPC: no watch left for the socket's notifications
    case EISCONN: return WSAEISCONN;
    case ENOTCONN: return WSAENOTCONN;
    case EPIPE:
    case ESHUTDOWN: return WSAESHUTDOWN;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case EHOSTUNREACH:
    case EHOSTDOWN: return WSAEHOSTUNREACH;
    // An unlisted errno still gives a nonzero code, so a failure cannot pass for success.
    default: return WSAEINVAL;
    }
}

// Reads errno at the moment of the call, so nothing that may change it can stand between the
// failed system call and this one.
int SetLastErrorFromErrno() { return platform::FailSocketCall(ToWsaError(errno)); }

}  // namespace net
