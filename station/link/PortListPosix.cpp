#include "link/PortList.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool namedLike(const std::string& name, const std::string& prefix) {
    return name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
           std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

bool isSerialName(const std::string& name) {
    return namedLike(name, "ttyS") || namedLike(name, "ttyUSB") || namedLike(name, "ttyACM");
}

// The kernel makes every ttyS it could have (often 32); the serial core's "type" is 0 for a port
// with no UART behind it. Where sysfs tells nothing, the device is listed.
bool hasUart(const std::string& sysRoot, const std::string& name) {
    if (!namedLike(name, "ttyS"))
        return true;
    std::ifstream type(sysRoot + "/class/tty/" + name + "/type");
    std::string value;
    if (!(type >> value))
        return true;
    return value != "0";
}

bool isCharDevice(const fs::directory_entry& entry) {
    std::error_code error;
    return fs::is_character_file(entry.status(error)) && !error;
}

} // namespace

namespace {

class PosixPortList final : public TPortList {
public:
    explicit PosixPortList(TPortListPlace place) : m_place(std::move(place)) {}

    std::vector<TPortEntry> Ports() const override {
        std::map<std::string, TPortEntry> found;
        std::error_code error;
        for (const fs::directory_entry& entry : fs::directory_iterator(m_place.devRoot, error)) {
            const std::string name = entry.path().filename().string();
            if (isSerialName(name) && hasUart(m_place.sysRoot, name) && isCharDevice(entry))
                found[entry.path().string()] = TPortEntry{entry.path().string(), entry.path().string(), {}, {}};
        }
        // udev names each USB adapter here by its make and serial number, linked to its tty.
        const fs::path byId = fs::path(m_place.devRoot) / "serial" / "by-id";
        for (const fs::directory_entry& link : fs::directory_iterator(byId, error)) {
            std::error_code linkError;
            if (!link.is_symlink(linkError))
                continue;
            const fs::path to = fs::read_symlink(link, linkError);
            // Named as the tty folder names it ("../../ttyUSB0" is /dev/ttyUSB0), not followed further.
            const fs::path target = (to.is_absolute() ? to : link.path().parent_path() / to).lexically_normal();
            if (linkError || !fs::is_character_file(target, linkError))
                continue;
            const std::string id = link.path().filename().string();
            TPortEntry& port = found[target.string()];
            port.device = target.string();
            port.name = target.string() + " (" + id + ")";
            port.identity = id;
            port.links.push_back(link.path().string());
        }
        for (const std::string& device : m_place.known) {
            std::error_code knownError;
            if (device.empty() || found.count(device) != 0 || !fs::exists(device, knownError) ||
                std::any_of(found.begin(), found.end(), [&](const auto& f) { return f.second.Opens(device); }))
                continue;
            TPortEntry port{device, device, {}, {}};
            // A link (a simulator's) shows where it leads: the device itself may be listed too.
            if (fs::is_symlink(device, knownError))
                port.name += " -> " + fs::read_symlink(device, knownError).string();
            found[device] = std::move(port);
        }
        std::vector<TPortEntry> ports;
        ports.reserve(found.size());
        for (auto& [device, port] : found)
            ports.push_back(std::move(port));
        return ports;
    }

private:
    TPortListPlace m_place;
};

} // namespace

std::unique_ptr<TPortList> SystemPortList(TPortListPlace place) {
    return std::make_unique<PosixPortList>(std::move(place));
}
