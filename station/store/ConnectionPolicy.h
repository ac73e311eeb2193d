#pragma once

#include <string>
#include <utility>
#include <vector>

// The line's CA certificate, beside Tervix.ini in the data folder: a network server is verified
// against it unless the connection string names another (sslrootcert=).
inline constexpr const char* LineCaFileName = "Tervix-db-ca.crt";

// Who wrote the connection string: the station's settings (Tervix.ini, which every operator of
// the PC can read) or the person who typed a command.
enum class TConnectionSource { Settings, CommandLine };

struct TConnectionPolicy {
    std::string caFile; // the line's CA certificate (LineCaFileName in the data folder); may be missing
    TConnectionSource source = TConnectionSource::Settings;
    int connectTimeoutSeconds = 5; // unless the connection string has a connect_timeout of its own
};

struct TConnectionPlan {
    bool ok = false;
    std::string error;    // why the string is refused, in one line
    bool network = false; // some host is not this PC: the server's TLS certificate is verified
    bool lineCa = false;  // verified against the policy's caFile
    // Keywords given after the connection string, so that they hold over it, a service file and
    // the environment (PGSSLMODE) alike.
    std::vector<std::pair<std::string, std::string>> settings;
};

// How every connection of the store is made. A host that is not this PC (a Unix socket, localhost
// and the loopback addresses are) is reached over TLS with its certificate verified for its name
// (sslmode=verify-full), against the line's CA certificate when nothing else is named, unless the
// connection string itself says sslmode=...: a service file or PGSSLMODE cannot lower it. The
// hosts are read as libpq reads them (service file and environment included), without a byte
// sent. A password in the settings' connection string is refused: it belongs in libpq's password
// file.
[[nodiscard]] TConnectionPlan PlanConnection(const std::string& conninfo, const TConnectionPolicy& policy);

// Whether one host of a connection string is this PC: a Unix socket folder, localhost, 127.x.x.x, ::1.
[[nodiscard]] bool LocalHost(const std::string& host);
