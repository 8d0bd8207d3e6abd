// What the calls of CAsyncSocket and CSocket check and hand back alike on both socket
// layers: their arguments, and addresses in the caller's forms. Each returns the Windows
// Sockets error the call fails with, 0 when it may go on.
#pragma once

#include <cstdint>

#include "platform/CString.h"
#include "platform/Types.h"

namespace platform {

// How long a CSocket call waits for its connection before it gives up.
constexpr int kWaitLimitMs = 2000;

// Create on a socket that is open or not (open), of socketType, bound to localText
// (nullptr or "": every address); localAddress in network order.
int CreateError(bool open, int socketType, const char* localText, uint32_t& localAddress);
// Connect to hostText; address in network order.
int ConnectError(bool open, const char* hostText, uint32_t& address);
// SendTo of length bytes to hostText (nullptr: the broadcast address) at port.
int SendToError(bool open, int length, UINT port, const char* hostText, uint32_t& address);
// Send, Receive and ReceiveFrom of length bytes.
int TransferError(bool open, int length);

// An IPv4 address and port, both in network order, as the caller takes them.
void TakeAddress(uint32_t networkAddress, uint16_t networkPort, CString& rAddress, UINT& rPort);
// A peer's address record of size bytes into the caller's buffer, cut to its length.
void CopyAddressRecord(const void* record, int size, void* lpSockAddr, int* lpSockAddrLen);

// Byte order: network (big-endian) to the host's and back, whatever the host.
uint16_t SwapToHost16(uint16_t networkOrder);
uint32_t SwapToHost32(uint32_t networkOrder);

}  // namespace platform
