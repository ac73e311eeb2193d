#pragma once

#include "firmware/FirmwareFile.h"
#include "firmware/FirmwareOutcome.h"

#include <string>

// The station's own words for the firmware commands, in UTF-8 like every text the windows and
// tervixctl show. None of them goes into a file, so there is no Windows-1251 form.

inline constexpr const char* TextFileUnreadable = "Не могу прочитать файл...";
inline constexpr const char* TextFileTooLong = "Слишком длинный файл...";
inline constexpr const char* TextFileEmpty = "В файле нет прошивки...";
inline constexpr const char* TextEpromWriteFailed = "Не удалось записать в EPROM...";
inline constexpr const char* TextFlashWriteFailed = "Ошибка записи во FLASH...";
inline constexpr const char* TextLoaded = "Успешно записано...";
inline constexpr const char* TextEpromReadFailed = "Не удаётся прочитать EPROM стенда...";
inline constexpr const char* TextConfigMismatch = "Несовпадение в области FUSES...";
inline constexpr const char* TextLengthMismatch = "Несовпадение длины прошивки...";
inline constexpr const char* TextFlashReadFailed = "Не удалось прочитать прошивку...";
inline constexpr const char* TextFlashMismatch = "Несовпадение прошивки...";
inline constexpr const char* TextMatched = "Файл совпал с прошивкой...";

// The open dialog's filter as the station's documentation writes it (description|pattern).
inline constexpr const char* HexFileFilter = "Microchip HEX file (*.hex)|*.hex";
inline constexpr const char* HexFileExtension = "hex";

// The text for an outcome: a success goes to status-bar panel 2, a failure into a message box
// with the caption "Ошибка" and the error icon.
[[nodiscard]] const char* FirmwareMessage(FirmwareOutcome outcome);

// The second line of a failure's box: what the operator needs to mend it, and whether the stand
// was left untouched ("Ничего не записано.").
[[nodiscard]] std::string FirmwareFileDetail(const TFirmwareFile& file);
[[nodiscard]] std::string FirmwareLoadDetail(const TFirmwareResult& result);
// A failed comparison never writes: only where it stopped.
[[nodiscard]] std::string FirmwareCompareDetail(const TFirmwareResult& result);
