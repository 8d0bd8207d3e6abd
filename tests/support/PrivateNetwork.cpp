// Each test process gets a network of its own: a new network namespace with only
// loopback, brought up, in which every port is open to an ordinary user as to root (as
// scripts/in-netns makes it). Fixed ports then never collide between tests running at
// once, and the machine's only local address is 127.0.0.1.
#include "support/PrivateNetwork.h"

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

bool WriteFile(const char* path, const char* text) {
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const ssize_t length = static_cast<ssize_t>(std::strlen(text));
    const bool ok = write(fd, text, static_cast<size_t>(length)) == length;
    close(fd);
    return ok;
}

bool BringLoopbackUp() {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    ifreq request{};
    std::snprintf(request.ifr_name, sizeof request.ifr_name, "lo");
    bool ok = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_RUNNING);
    ok = ok && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    close(fd);
    return ok;
}

// As a user without the right to make a network namespace, a user namespace of its own
// gives it; the user stays the same user inside.
bool UnshareAsUser() {
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) return false;
    char map[64];
    WriteFile("/proc/self/setgroups", "deny");
    std::snprintf(map, sizeof map, "%u %u 1\n", uid, uid);
    WriteFile("/proc/self/uid_map", map);
    std::snprintf(map, sizeof map, "%u %u 1\n", gid, gid);
    WriteFile("/proc/self/gid_map", map);
    return true;
}

}  // namespace

bool EnterPrivateNetwork() {
    if (unshare(CLONE_NEWNET) != 0 && !UnshareAsUser()) return false;
    // The namespace's own setting, where the system lets it be changed.
    WriteFile("/proc/sys/net/ipv4/ip_unprivileged_port_start", "0");
    return BringLoopbackUp();
}
