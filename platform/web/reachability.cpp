// Network reachability from the interface table (getifaddrs): no packet leaves the device.
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include "platform/web/web.h"

namespace engine::web {

namespace {
// Answers with the forced value when one is set, otherwise by looking for the first interface
// whose flags and address both pass.
std::optional<bool> g_override;

// An entry may carry no address at all. An interface is listed once per address, so its fe80::
// entry is turned down here while a global IPv6 entry of the same interface can still pass.
bool Routable(const sockaddr* a) {
    if (!a) return false;
    if (a->sa_family == AF_INET) return true;
    if (a->sa_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(a);
        return !IN6_IS_ADDR_LINKLOCAL(&in6->sin6_addr) && !IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr);
    }
    return false;
}
}  // namespace

bool IsReachable() {
    if (g_override) return *g_override;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool found = false;
    for (ifaddrs* i = list; i && !found; i = i->ifa_next) {
        const unsigned flags = i->ifa_flags;
        found = (flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK) &&
                Routable(i->ifa_addr);
    }
    freeifaddrs(list);
    return found;
}

void SetReachableOverride(std::optional<bool> value) {
    g_override = value;
}

}  // namespace engine::web
