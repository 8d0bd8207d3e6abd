// The machine's addresses in the order operators expect them, whatever system lists them.
#pragma once

#include <cstdint>
#include <vector>

namespace platform {

// Network order, as the system lists them: the others first in their order, then
// loopback; each once.
class OwnAddresses {
public:
    void Add(uint32_t address, bool loopback);
    std::vector<uint32_t> Take();

private:
    std::vector<uint32_t> m_outward;
    std::vector<uint32_t> m_loopback;
};

}  // namespace platform
