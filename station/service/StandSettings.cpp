#include "service/StandSettings.h"

#include "link/StandMemory.h"
#include "service/ServiceTexts.h"

#include <array>

TTypedNumber StandNumberFromText(std::string_view text) {
    // "255" parses as a decimal but lies outside 1 to 254, so Fits() is false.
    return ReadTypedNumber(text, StandNumberRange);
}

StandNumberResult SetStandNumber(COM& port, uint8_t number) {
    if (!WriteEprom(port, EpromStandNumber, number))
        return StandNumberResult::WriteFailed;
    if (!RestartStand(port))
        return StandNumberResult::RestartFailed;
    return StandNumberResult::Done;
}

bool ReadBoardVersion(COM& port, uint8_t& version) {
    std::array<uint8_t, MemoryBlockLength> block{};
    if (!ReadEprom(port, EpromBoardVersion, block))
        return false;
    // Assigned only after a successful read, so a failure leaves the caller's value alone.
    version = block[0];
    return true;
}

TTypedNumber BoardVersionFromText(std::string_view text) {
    return ReadTypedNumber(text, BoardVersionRange);
}

bool WriteBoardVersion(COM& port, uint8_t version) {
    if (version == 0)
        return false;
    return WriteEprom(port, EpromBoardVersion, version);
}

TBoardInfoReport ReadBoardInfo(COM& port) {
    TBoardInfoReport report;
    TBoardInfo info;
    (void)QueryBoardInfo(port, info, report.outcome);
    if (report.outcome == BoardInfoOutcome::Valid) {
        report.serial = info.Serial();
        report.standNumber = info.standNumber;
    }
    return report;
}

std::string BoardInfoText(const TBoardInfoReport& report) {
    switch (report.outcome) {
    case BoardInfoOutcome::NoAnswer:
        return {};
    case BoardInfoOutcome::NotInModeSelection:
        return TextNotInModeSelection;
    case BoardInfoOutcome::NoValidRecord:
        return TextNoBoardData;
    case BoardInfoOutcome::Valid:
        // std::to_string makes digits of the uint8_t; appended directly it would become one raw
        // character.
        return std::string(TextBoardSerialPrefix) + SerialToText(report.serial) + TextBoardStandInfix +
               std::to_string(report.standNumber);
    }
    return {};
}
