/*
 * Turns firmware results into the operator's text: a fixed message for each outcome, and a detail
 * line formatted from the line number, address or length that the failed step recorded. File
 * details come from the HEX reader's report, while load and compare details fall back on one
 * shared sentence saying where the operation stopped. No state is kept between calls.
 */
#include "firmware/FirmwareTexts.h"

#include "link/StandMemory.h"

#include <cstdarg>
#include <cstdio>

const char* FirmwareMessage(FirmwareOutcome outcome) {
    switch (outcome) {
    case FirmwareOutcome::Loaded:
        return TextLoaded;
    case FirmwareOutcome::Matched:
        return TextMatched;
    case FirmwareOutcome::FileUnreadable:
        return TextFileUnreadable;
    case FirmwareOutcome::FileTooLong:
        return TextFileTooLong;
    case FirmwareOutcome::FileEmpty:
        return TextFileEmpty;
    case FirmwareOutcome::EpromWriteFailed:
        return TextEpromWriteFailed;
    case FirmwareOutcome::FlashWriteFailed:
        return TextFlashWriteFailed;
    case FirmwareOutcome::EpromReadFailed:
        return TextEpromReadFailed;
    case FirmwareOutcome::ConfigMismatch:
        return TextConfigMismatch;
    case FirmwareOutcome::LengthMismatch:
        return TextLengthMismatch;
    case FirmwareOutcome::FlashReadFailed:
        return TextFlashReadFailed;
    case FirmwareOutcome::FlashMismatch:
        return TextFlashMismatch;
    }
    // Reached only by a value outside the enumeration; without a default above, compilers can warn
    // about an outcome that has no case.
    return TextFileUnreadable;
}

namespace {

constexpr const char* NothingWritten = "Ничего не записано.";

// Declared apart to carry the attribute, which lets the compiler check the arguments against the
// pattern.
[[gnu::format(printf, 1, 2)]] std::string format(const char* pattern, ...);

std::string format(const char* pattern, ...) {
    char text[400];
    va_list args;
    va_start(args, pattern);
    // Cuts the text at 399 bytes; a Cyrillic letter takes two in UTF-8, so a pattern has room for
    // about half as many letters.
    std::vsnprintf(text, sizeof text, pattern, args);
    va_end(args);
    return text;
}

// An outcome not listed here is worded as a FLASH block, so a new EPROM outcome must be added.
bool inEprom(FirmwareOutcome outcome) {
    return outcome == FirmwareOutcome::EpromWriteFailed || outcome == FirmwareOutcome::EpromReadFailed ||
           outcome == FirmwareOutcome::ConfigMismatch || outcome == FirmwareOutcome::LengthMismatch;
}

// EPROM addresses are shown in decimal, as 145, and FLASH blocks in hex, as 0x8020.
std::string stoppedAt(const TFirmwareResult& result) {
    return inEprom(result.outcome) ? format("Остановлено на адресе EPROM %u.", result.address)
                                   : format("Остановлено на блоке FLASH 0x%04X.", result.address);
}

} // namespace

// Meant for a refused file only: a usable one still has the default failure and no fault, and
// would be described as a file that does not open.
std::string FirmwareFileDetail(const TFirmwareFile& file) {
    std::string detail;
    if (file.failure == FirmwareOutcome::FileTooLong) {
        // Takes readLength, because length stays 0 for a refused file.
        detail = format("Прошивка в файле занимает %d байт, во FLASH стенда помещается %u.", file.readLength,
                        FirmwareImageMax);
    } else if (file.failure == FirmwareOutcome::FileEmpty) {
        detail = "В файле нет ни одного байта для FLASH стенда (адреса 0x0000–0x7FFF).";
    } else {
        switch (file.hex.fault) {
        case HexFault::BadRecord:
            detail = format("Ошибка в записи на строке %u.", file.hex.line);
            break;
        case HexFault::NoEndRecord:
            detail = format("Файл кончается на строке %u без записи конца файла.", file.hex.line);
            break;
        case HexFault::OutsideAreas:
            detail = format("Данные на строке %u лежат по адресу 0x%X, вне прошивки (0x0000–0x7FFF) и области FUSES "
                            "(0x300000–0x30000D).",
                            file.hex.line, file.hex.address);
            break;
        case HexFault::MovedBySegment:
            detail = format("Запись адреса сегмента (тип 02) переносит данные строки %u на адрес 0x%X.", file.hex.line,
                            file.hex.address);
            break;
        case HexFault::Unreadable:
        case HexFault::None:
            detail = "Файл не открывается.";
            break;
        }
    }
    return detail + " " + NothingWritten;
}

std::string FirmwareLoadDetail(const TFirmwareResult& result) {
    // Tested first: the result also carries the address of the failed first write, which would
    // otherwise be shown as the stopping place.
    if (result.untouched)
        return NothingWritten;
    return stoppedAt(result);
}

std::string FirmwareCompareDetail(const TFirmwareResult& result) {
    switch (result.outcome) {
    case FirmwareOutcome::ConfigMismatch:
    case FirmwareOutcome::LengthMismatch:
        return format("Первое отличие на адресе EPROM %u.", result.address);
    case FirmwareOutcome::FlashMismatch:
        return format("Первое отличие в блоке FLASH 0x%04X.", result.address);
    // Here a read failed, so there is no difference to point at, only a stopping place.
    default:
        return stoppedAt(result);
    }
}
