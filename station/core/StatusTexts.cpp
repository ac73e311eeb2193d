/*
 * Translates the stand's numeric state and stage codes into the texts shown to the operator. The
 * two lookups differ in how they treat an unknown code: StateText returns nothing and leaves the
 * choice to its caller, while StageText builds a text from the number.
 */
#include "core/StatusTexts.h"

#include <array>
#include <utility>

std::optional<std::string> StateText(uint8_t state) {
    static const std::array<std::pair<uint8_t, const char*>, 12> texts = {{
        {0, "Программирование"},
        {1, "Слишком большой ток в режиме программирования"},
        {2, "Микроконтроллер PIC не найден..."},
        {3, "Закончились серийные номера..."},
        {4, "Не найдена прошивка..."},
        {5, "Ошибка записи во FLASH..."},
        {6, "Ошибка записи конфигурации..."},
        {99, "Программирование успешно завершено..."},
        {100, "Режим тестирования"},
        {200, "Режим контроля тока - подано питание"},
        {201, "Режим контроля тока - превышен ток - снято питание"},
        {255, "Нет действий"},
    }};
    // The codes are sparse, running from 0 to 255 with gaps, so they are searched for and cannot
    // serve as indexes.
    for (const auto& [code, text] : texts) {
        if (code == state)
            return std::string(text);
    }
    return std::nullopt;
}

std::string StageText(uint8_t stage) {
    // Stage 1 begins with the Latin capital C, as the stand's documentation writes it.
    static const std::array<const char*, 11> texts = {
        "Ожидание подключения счётчика...",
        "Cчётчик подключился...",
        "Запрошен байт 0 адреса...",
        "Запрошен байт 1 адреса...",
        "Запрошен байт 2 адреса...",
        "Запрошена КС адреса...",
        "Запрошен байт результата теста...",
        "Ожидание завершения тестов...",
        "Контроль скорости разряда ионистора...",
        "Перевод в режим низкого потребления...",
        "Режим низкого потребления, контроль тока...",
    };
    // The stage is the index, so the order of the texts matters: 10 is the last named stage, and
    // 11 gives "Состояние 11".
    if (stage < texts.size())
        return texts[stage];
    return "Состояние " + std::to_string(stage);
}
