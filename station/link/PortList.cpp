#include "link/PortList.h"

#include <algorithm>

bool TPortEntry::Opens(const std::string& path) const {
    return path == device || std::find(links.begin(), links.end(), path) != links.end();
}

const TPortEntry* FindAdapter(const std::vector<TPortEntry>& ports, const std::string& identity) {
    if (identity.empty())
        return nullptr;
    for (const TPortEntry& entry : ports)
        if (entry.identity == identity)
            return &entry;
    return nullptr;
}

const TPortEntry* FindDevice(const std::vector<TPortEntry>& ports, const std::string& device) {
    for (const TPortEntry& entry : ports)
        if (entry.device == device)
            return &entry;
    for (const TPortEntry& entry : ports)
        if (entry.Opens(device))
            return &entry;
    return nullptr;
}

std::string AdapterIdentity(const std::string& instanceId, const std::string& locationPath) {
    const std::size_t last = instanceId.rfind('\\');
    if (instanceId.empty() || last == std::string::npos || last + 1 == instanceId.size())
        return locationPath;
    // A made-up id is the only kind with '&' in its last part; a serial number never has one.
    const bool madeUp = instanceId.find('&', last) != std::string::npos;
    // Without a location the made-up id still names the adapter in this socket.
    return madeUp && !locationPath.empty() ? locationPath : instanceId;
}
