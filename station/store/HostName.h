#pragma once

#include <string>

// This machine's network name; empty when the system does not say.
[[nodiscard]] std::string HostName();
