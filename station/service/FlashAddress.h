#pragma once

#include <cstdint>
#include <string_view>

// A FLASH address as the operator gives it, to the memory viewer or to tervixctl: the whole text is
// one decimal number or 0x followed by hexadecimal digits, blanks around it allowed, from 0 to
// 0xFFFF. Nothing else is taken: "0x20" read as its leading 0 would dump another block, and an
// address past 0xFFFF would wrap to another one unsaid.
inline constexpr uint32_t FlashAddressMax = 0xFFFF;

enum class FlashAddressFault {
    None,
    NotANumber, // neither a decimal nor a 0x hexadecimal number, or more than that
    OutOfRange, // a number, but negative or past FlashAddressMax
};

struct TFlashAddress {
    uint32_t value = 0; // meaningful only when Ok()
    FlashAddressFault fault = FlashAddressFault::NotANumber;

    [[nodiscard]] bool Ok() const { return fault == FlashAddressFault::None; }
};

[[nodiscard]] TFlashAddress ReadFlashAddress(std::string_view text);
