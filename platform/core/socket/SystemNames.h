// The system's socket names as both socket layers use them alike: the flags that mean the
// same on both, and an IPv4 address for the system's calls.
#pragma once

#include <cstring>

#include "SocketLayer.h"
#include "core/socket/Arguments.h"
#include "core/socket/DatagramQueue.h"

namespace net {

constexpr int kSendFlags = MSG_OOB | MSG_DONTROUTE;
constexpr int kReceiveFlags = MSG_OOB | MSG_PEEK;

inline sockaddr_in MakeAddress(uint32_t networkOrderAddress, UINT port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = ::htons(static_cast<uint16_t>(port & 0xFFFF));
    std::memcpy(&address.sin_addr, &networkOrderAddress, sizeof networkOrderAddress);
    return address;
}

inline void TakeAddress(const sockaddr_in& address, CString& rAddress, UINT& rPort) {
    uint32_t networkOrderAddress = 0;
    std::memcpy(&networkOrderAddress, &address.sin_addr, sizeof networkOrderAddress);
    platform::TakeAddress(networkOrderAddress, address.sin_port, rAddress, rPort);
}

inline platform::DatagramSender SenderOf(const sockaddr_in& address) {
    platform::DatagramSender sender;
    std::memcpy(&sender.address, &address.sin_addr, sizeof sender.address);
    sender.port = address.sin_port;
    return sender;
}

inline sockaddr_in SenderAddress(const platform::DatagramSender& sender) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = sender.port;
    std::memcpy(&address.sin_addr, &sender.address, sizeof sender.address);
    return address;
}

}  // namespace net
