#include "store/ConnectionPolicy.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>
#include <string_view>

namespace {

// A value of target_session_attrs libpq refuses while it checks its options, after it has read
// the service file and the environment and before it opens any socket.
constexpr const char* ProbeMarker = "tervix-probe";

std::vector<std::string> listOf(const std::string& text) {
    std::vector<std::string> out;
    if (text.empty())
        return out;
    for (size_t at = 0;;) {
        const size_t comma = text.find(',', at);
        out.push_back(text.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        if (comma == std::string::npos)
            return out;
        at = comma + 1;
    }
}

bool loopbackAddress(std::string_view text) {
    if (text == "::1")
        return true;
    // 127.0.0.0/8 as four decimal parts.
    int parts = 0;
    int first = -1;
    for (size_t at = 0; at <= text.size();) {
        size_t end = text.find('.', at);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view part = text.substr(at, end - at);
        if (part.empty() || part.size() > 3 ||
            !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        int value = 0;
        for (const char c : part)
            value = value * 10 + (c - '0');
        if (value > 255)
            return false;
        if (parts == 0)
            first = value;
        ++parts;
        at = end + 1;
    }
    return parts == 4 && first == 127;
}

// The options libpq would connect with, the service file and the environment applied.
std::map<std::string, std::string> resolvedOptions(const std::string& conninfo, bool& resolved) {
    const char* keywords[] = {"dbname", "target_session_attrs", nullptr};
    const char* values[] = {conninfo.c_str(), ProbeMarker, nullptr};
    std::map<std::string, std::string> out;
    PGconn* probe = PQconnectStartParams(keywords, values, 1);
    if (probe == nullptr) {
        resolved = false;
        return out;
    }
    if (PQconninfoOption* options = PQconninfo(probe)) {
        for (PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
            if (o->val != nullptr)
                out[o->keyword] = o->val;
        }
        PQconninfoFree(options);
    }
    // Had libpq got past its options to a socket, the marker would have stopped it there already.
    resolved = PQstatus(probe) == CONNECTION_BAD && out["target_session_attrs"] == ProbeMarker;
    PQfinish(probe);
    return out;
}

} // namespace

bool LocalHost(const std::string& host) {
    if (host.empty())
        return false;
    // A Unix socket's folder (or abstract name); a Windows path for one.
    if (host[0] == '/' || host[0] == '@' || host[0] == '\\' ||
        (host.size() > 2 && std::isalpha(static_cast<unsigned char>(host[0])) && host[1] == ':' &&
         (host[2] == '\\' || host[2] == '/')))
        return true;
    std::string lower = host;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower == "localhost" || loopbackAddress(lower);
}

TConnectionPlan PlanConnection(const std::string& conninfo, const TConnectionPolicy& policy) {
    TConnectionPlan plan;
    char* message = nullptr;
    PQconninfoOption* given = PQconninfoParse(conninfo.c_str(), &message);
    if (given == nullptr) {
        plan.error = message != nullptr ? message : "invalid connection string";
        PQfreemem(message);
        while (!plan.error.empty() && plan.error.back() == '\n')
            plan.error.pop_back();
        return plan;
    }
    std::map<std::string, std::string> words;
    for (PQconninfoOption* o = given; o->keyword != nullptr; ++o) {
        if (o->val != nullptr && *o->val != '\0')
            words[o->keyword] = o->val;
    }
    PQconninfoFree(given);
    if (words.count("password") != 0 && policy.source == TConnectionSource::Settings) {
        plan.error = "the connection string holds a password: take password= out of Connection and put the "
                     "password into libpq's password file (~/.pgpass, or the file PGPASSFILE names; "
                     "%APPDATA%\\postgresql\\pgpass.conf on Windows), readable by the station's user only";
        return plan;
    }
    // The connection string's own words are the line's decision, whatever they say; one that asks
    // for verification itself is still verified against the line's CA certificate.
    const std::string ownMode = words.count("sslmode") != 0 ? words["sslmode"] : std::string();
    const bool ownVerification = ownMode == "verify-ca" || ownMode == "verify-full";
    if (!ownMode.empty() && !ownVerification) {
        plan.ok = true;
        return plan;
    }
    bool resolved = false;
    std::map<std::string, std::string> options = resolvedOptions(conninfo, resolved);
    if (!resolved) {
        // libpq refuses these options before it opens a socket; the connection says why.
        plan.ok = true;
        return plan;
    }
    const std::vector<std::string> hosts = listOf(options["host"]);
    const std::vector<std::string> addresses = listOf(options["hostaddr"]);
    const size_t count = std::max<size_t>({hosts.size(), addresses.size(), 1});
    for (size_t i = 0; i < count; ++i) {
        const std::string host = i < hosts.size() ? hosts[i] : std::string();
        const std::string address = i < addresses.size() ? addresses[i] : std::string();
        // A name says where the server is meant to be (and is what its certificate must name);
        // without one, the address; without either, libpq's default, this PC.
        const bool local = !host.empty() ? LocalHost(host) : address.empty() || LocalHost(address);
        plan.network = plan.network || !local;
    }
    if (!plan.network) {
        plan.ok = true;
        return plan;
    }
    if (PQsslAttribute(nullptr, "library") == nullptr && !ownVerification) {
        plan.error = "this program's libpq has no TLS, and a network server is only reached over TLS: say "
                     "sslmode= in the connection string where the network is the line's own";
        return plan;
    }
    if (!ownVerification)
        plan.settings.emplace_back("sslmode", "verify-full");
    if (options["sslrootcert"].empty() && !policy.caFile.empty()) {
        std::error_code error;
        const auto status = std::filesystem::symlink_status(policy.caFile, error);
        if (!error && std::filesystem::exists(status)) {
            if (!std::filesystem::is_regular_file(status)) {
                plan.error = "the line's CA certificate " + policy.caFile + " is not a regular file";
                return plan;
            }
            plan.settings.emplace_back("sslrootcert", policy.caFile);
            plan.lineCa = true;
        }
    }
    plan.ok = true;
    return plan;
}
