#pragma once

#include "firmware/FirmwareTexts.h"

// What the station says about its stand-settings and serial-number commands, in UTF-8: the window
// and tervixctl show the same words.

// Captions of the message boxes.
inline constexpr const char* CaptionError = "Ошибка";
inline constexpr const char* CaptionAttention = "Внимание";
inline constexpr const char* CaptionInformation = "Информация";
inline constexpr const char* CaptionSuccess = "Успешно";

// Questions.
inline constexpr const char* FlashQueryCaption = "FLASH";
inline constexpr const char* FlashQueryPrompt = "Задайте адрес";
inline constexpr const char* StandNumberQueryCaption = "Номер стенда";
inline constexpr const char* StandNumberQueryPrompt = "Задайте номер стенда 1..254";
inline constexpr const char* BoardVersionQueryCaption = "Задайте";
inline constexpr const char* BoardVersionQueryPrompt = "Версия платы счётчика газа...";

// Serial-number range.
inline constexpr const char* TextSerialRangeReadFailed = "Не удалось прочитать из тестирующего устройства...";
// Status bar panel 2 after OK; a failed write is an error box (TextEpromWriteFailed and what was not
// written, SerialRangeWriteFailureText).
inline constexpr const char* TextSerialRangeWritten = "Серийные номера записаны...";
inline constexpr const char* TextSerialRangeUnchanged = "Серийные номера не изменились: нечего записывать...";

// Stand number (status bar).
inline constexpr const char* TextStandNumberWriteFailed = "Ошибка записи номера стенда...";
inline constexpr const char* TextStandRestartFailed = "Ошибка перезапуска стенда...";
inline constexpr const char* TextStandNumberWritten = "Номера стенда записан...";

// Board version; its EPROM failures use the firmware commands' TextEpromReadFailed and
// TextEpromWriteFailed.
inline constexpr const char* TextBoardVersionWritten = "Версия платы счётчика газа записана...";

// Board information.
inline constexpr const char* TextNotInModeSelection = "Переведите стенд в выбор режима и повторите...";
inline constexpr const char* TextNoBoardData = "Прочитано...Нет данных...";
inline constexpr const char* TextBoardSerialPrefix = "Номер: ";
inline constexpr const char* TextBoardStandInfix = " задан на стенде номер ";
