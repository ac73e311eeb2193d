#include "link/PortList.h"

#include "link/PortChoice.h"

#include <windows.h>
// After windows.h: these need its types, and initguid.h makes devguid.h define the class GUID.
#include <devguid.h>
#include <initguid.h>
#include <setupapi.h>

#include <algorithm>
#include <map>

namespace {

// Names are ASCII or the system's ANSI code page; the core's other paths are Windows-1251 bytes.
std::string narrow(const std::wstring& text) {
    if (text.empty())
        return {};
    const int size =
        ::WideCharToMultiByte(1251, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        ::WideCharToMultiByte(1251, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

std::wstring property(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD which) {
    wchar_t buffer[1024] = {};
    DWORD type = 0;
    if (!::SetupDiGetDeviceRegistryPropertyW(set, &device, which, &type, reinterpret_cast<BYTE*>(buffer),
                                             sizeof buffer - sizeof(wchar_t), nullptr))
        return {};
    // A multi-string (the location paths) gives its first string, the most exact one.
    return std::wstring(buffer);
}

std::wstring instanceId(HDEVINFO set, SP_DEVINFO_DATA& device) {
    wchar_t buffer[512] = {};
    if (!::SetupDiGetDeviceInstanceIdW(set, &device, buffer, 511, nullptr))
        return {};
    return buffer;
}

std::wstring registryText(HKEY key, const wchar_t* name) {
    wchar_t buffer[256] = {};
    DWORD size = sizeof buffer - sizeof(wchar_t);
    DWORD type = 0;
    if (::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return {};
    return buffer;
}

bool isComName(const std::string& name) {
    return name.rfind("COM", 0) == 0 && ParsePortText(name, false).has_value();
}

std::string portDevice(const std::string& comName) {
    return "\\\\.\\" + comName;
}

// The devices of the Ports class with a COM name (modems and printer ports have none or LPTn).
void addSetupPorts(std::map<std::string, TPortEntry>& found) {
    const HDEVINFO set = ::SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE)
        return;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD i = 0; ::SetupDiEnumDeviceInfo(set, i, &device); ++i) {
        const HKEY key = ::SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (key == INVALID_HANDLE_VALUE)
            continue;
        const std::string comName = narrow(registryText(key, L"PortName"));
        ::RegCloseKey(key);
        if (!isComName(comName))
            continue;
        std::string name = narrow(property(set, device, SPDRP_FRIENDLYNAME));
        if (name.empty())
            name = narrow(property(set, device, SPDRP_DEVICEDESC)) + " (" + comName + ")";
        const std::string identity =
            AdapterIdentity(narrow(instanceId(set, device)), narrow(property(set, device, SPDRP_LOCATION_PATHS)));
        found[portDevice(comName)] = TPortEntry{portDevice(comName), name, identity, {}};
    }
    ::SetupDiDestroyDeviceInfoList(set);
}

// Every port the serial drivers made, with the kernel device's name ("\Device\Serial0"); a port
// without a Ports device (wine's, some virtual ports) is known only from here.
void addSerialComm(std::map<std::string, TPortEntry>& found) {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    for (DWORD i = 0;; ++i) {
        wchar_t valueName[256] = {};
        DWORD nameLength = 255;
        wchar_t data[64] = {};
        DWORD dataSize = sizeof data - sizeof(wchar_t);
        DWORD type = 0;
        const LONG result =
            ::RegEnumValueW(key, i, valueName, &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(data), &dataSize);
        if (result == ERROR_NO_MORE_ITEMS)
            break;
        if (result != ERROR_SUCCESS || type != REG_SZ)
            continue;
        const std::string comName = narrow(data);
        if (!isComName(comName))
            continue;
        const std::string device = portDevice(comName);
        if (found.count(device) == 0)
            found[device] = TPortEntry{device, comName + " (" + narrow(valueName) + ")", {}, {}};
    }
    ::RegCloseKey(key);
}

class Win32PortList final : public TPortList {
public:
    explicit Win32PortList(TPortListPlace place) : m_place(std::move(place)) {}

    std::vector<TPortEntry> Ports() const override {
        std::map<std::string, TPortEntry> found;
        addSetupPorts(found);
        addSerialComm(found);
        for (const std::string& device : m_place.known) {
            if (device.empty() || found.count(device) != 0)
                continue;
            // A port only the station knows of (wine's links to a pseudo-terminal are in no list)
            // is listed while it can be opened; a port another program holds, the station
            // itself included, refuses sharing, which also means it is there.
            const HANDLE h = ::CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                           FILE_ATTRIBUTE_NORMAL, nullptr);
            const DWORD error = h == INVALID_HANDLE_VALUE ? ::GetLastError() : ERROR_SUCCESS;
            if (h != INVALID_HANDLE_VALUE)
                ::CloseHandle(h);
            if (error != ERROR_SUCCESS && error != ERROR_ACCESS_DENIED)
                continue;
            const std::size_t at = device.rfind('\\');
            found[device] = TPortEntry{device, at == std::string::npos ? device : device.substr(at + 1), {}, {}};
        }
        std::vector<TPortEntry> ports;
        for (auto& [device, port] : found)
            ports.push_back(std::move(port));
        // COM2 before COM10.
        std::stable_sort(ports.begin(), ports.end(), [](const TPortEntry& a, const TPortEntry& b) {
            return a.device.size() != b.device.size() ? a.device.size() < b.device.size() : a.device < b.device;
        });
        return ports;
    }

private:
    TPortListPlace m_place;
};

} // namespace

std::unique_ptr<TPortList> SystemPortList(TPortListPlace place) {
    return std::make_unique<Win32PortList>(std::move(place));
}
