#include "FirmwareTexts.h"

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
    return TextFileUnreadable;
}
