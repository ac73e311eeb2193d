#pragma once

#include <string>

// This machine's network name in UTF-8; empty when the system does not say.
[[nodiscard]] std::string HostName();
