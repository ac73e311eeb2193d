#include "TypedNumber.h"

#include "SerialNumber.h"

int32_t TypedInt32(std::string_view text) {
    return static_cast<int32_t>(static_cast<uint32_t>(LeadingDecimal(text)));
}
