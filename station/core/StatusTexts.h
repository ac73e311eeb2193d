#pragma once

#include <cstdint>
#include <optional>
#include <string>

// What the station says about the stand's state and test stage (UTF-8).

// The text for a state code, or nothing for a code the station does not name (the label then keeps
// what it showed).
[[nodiscard]] std::optional<std::string> StateText(uint8_t state);
// The text for a test stage; unnamed stages read "Состояние <n>".
[[nodiscard]] std::string StageText(uint8_t stage);

inline constexpr const char* TextStandUnavailable = "Стенд недоступен...";
inline constexpr const char* TextLinkError = "Error";
// The port's device went away (an adapter pulled out) and is tried again on every tick.
inline constexpr const char* TextReconnecting = "Нет связи со стендом, повторное подключение...";
inline constexpr const char* ActionProgramming = "Программирование";
inline constexpr const char* ActionReprogramming = "Повтор програм.";
inline constexpr const char* ActionTesting = "Тестирование";
inline constexpr const char* ResultOk = "OK";
inline constexpr const char* ResultErrorPrefix = "Ошибка ";
