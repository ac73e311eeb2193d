// The control channel: one text line in, one reply line out.
#include "standsim/StandSim.h"

#include <cstdio>
#include <sstream>

using Words = std::vector<std::string>;

namespace {

// Decimal or 0x-hexadecimal; a leading 0 is no octal prefix (serial numbers are written 00123).
bool number(const std::string& text, uint32_t& value) {
    // strtoul would convert nothing here and leave end at the terminator, so empty text would pass
    // as 0.
    if (text.empty())
        return false;
    char* end = nullptr;
    // A bare "0x" is too short to count as hexadecimal; it is read as decimal, stops at the x and
    // is refused below.
    const bool hexadecimal = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const unsigned long parsed = std::strtoul(text.c_str(), &end, hexadecimal ? 16 : 10);
    // The first test refuses trailing text such as "12a". The second matters where unsigned long
    // has 64 bits and the cast below would drop the upper half. The caller's value is written only
    // on success.
    if (*end != '\0' || parsed > 0xFFFFFFFFul)
        return false;
    value = static_cast<uint32_t>(parsed);
    return true;
}

// "18-00123": year, dash, number.
bool serialText(const std::string& text, TSerialNumber& serial) {
    // The text is split at the first dash, so "18-00123" gives year 18 and number 123. The limits
    // of 255 and 65535 are those of the two fields, which keeps the casts below from losing
    // anything.
    const std::size_t dash = text.find('-');
    uint32_t year = 0;
    uint32_t num = 0;
    if (dash == std::string::npos || !number(text.substr(0, dash), year) || !number(text.substr(dash + 1), num) ||
        year > 255 || num > 65535)
        return false;
    serial = {static_cast<uint16_t>(num), static_cast<uint8_t>(year)};
    return true;
}

std::string hex(const std::vector<uint8_t>& bytes) {
    std::string text;
    char two[4];
    for (uint8_t b : bytes) {
        // Text that is still empty marks the first byte, which gets no blank before it: 0x0A, 0xFF
        // becomes "0A FF". A blank, two digits and the terminator just fill the four characters of
        // the buffer.
        std::snprintf(two, sizeof two, text.empty() ? "%02X" : " %02X", b);
        text += two;
    }
    return text;
}

// Sets the part of the status that the key names. An unknown key or an unreadable value gives
// false and leaves the status as it was.
bool statusField(TStandStatus& s, const std::string& key, const std::string& value) {
    // The serial is handled before the number is read, since its value holds a dash and fills two
    // fields.
    if (key == "serial") {
        TSerialNumber serial;
        if (!serialText(value, serial))
            return false;
        s.serialNumber = serial.number;
        s.serialYear = serial.year;
        return true;
    }
    uint32_t v = 0;
    if (!number(value, v))
        return false;
    if (key == "state")
        s.state = static_cast<uint8_t>(v);
    else if (key == "ua")
        s.currentUa = static_cast<uint16_t>(v);
    else if (key == "ma")
        s.currentMa = static_cast<uint16_t>(v);
    else if (key == "stage")
        s.stage = static_cast<uint8_t>(v);
    else if (key == "bits")
        s.testBits = static_cast<uint8_t>(v);
    else if (key == "bits2")
        s.testBits2 = static_cast<uint8_t>(v);
    else if (key == "events")
        s.events = static_cast<uint8_t>(v);
    else
        return false;
    return true;
}

} // namespace

// The commands of the control channel; each takes the whole line's words, the verb first.
struct StandSimControl {
    static std::string queueStatus(StandSim& sim, const Words& words);
    static std::string clearStatus(StandSim& sim, const Words& words);
    // Serves both "eprom" and "flash" and tells them apart by the verb in words[0]; writeMemory
    // does the same for its two verbs.
    static std::string readMemory(StandSim& sim, const Words& words);
    static std::string writeMemory(StandSim& sim, const Words& words);
    static std::string fault(StandSim& sim, const Words& line);
    static std::string pace(StandSim& sim, const Words& words);
    static std::string ident(StandSim& sim, const Words& words);
    static std::string board(StandSim& sim, const Words& words);
    static std::string serialResults(StandSim& sim, const Words& words);
    static std::string cycles(StandSim& sim, const Words& words);
    static std::string climb(StandSim& sim, const Words& words);
    static std::string stats(StandSim& sim, const Words& words);
    static std::string save(StandSim& sim, const Words& words);
};

// Splits the line at blanks and runs the command whose verb equals the first word, case included.
// No lock is taken here: commands that touch m_model directly take m_mutex themselves, while those
// that go through StandSim's own methods do not.
std::string StandSim::Control(const std::string& line) {
    std::istringstream in(line);
    Words words;
    for (std::string word; in >> word;)
        words.push_back(word);
    // The lookup and the commands read words[0] without asking, so a blank line has to end here.
    if (words.empty())
        return "error empty line";
    static const std::pair<const char*, std::string (*)(StandSim&, const Words&)> commands[] = {
        {"status", StandSimControl::queueStatus},
        {"clear", StandSimControl::clearStatus},
        {"eprom", StandSimControl::readMemory},
        {"flash", StandSimControl::readMemory},
        {"set-eprom", StandSimControl::writeMemory},
        {"set-flash", StandSimControl::writeMemory},
        {"fault", StandSimControl::fault},
        {"pace", StandSimControl::pace},
        {"ident", StandSimControl::ident},
        {"board", StandSimControl::board},
        {"serial-results", StandSimControl::serialResults},
        {"cycles", StandSimControl::cycles},
        {"climb", StandSimControl::climb},
        {"stats", StandSimControl::stats},
        {"save", StandSimControl::save},
    };
    for (const auto& [verb, command] : commands) {
        if (words[0] == verb)
            return command(*this, words);
    }
    return "error unknown command: " + words[0];
}

// "status key=value...": answers the station is to get, queued.
std::string StandSimControl::queueStatus(StandSim& sim, const Words& words) {
    TStandStatus status;
    uint32_t repeat = 1;
    for (std::size_t i = 1; i < words.size(); ++i) {
        // Only the first equals sign splits the word; a further one would belong to the value.
        const std::size_t eq = words[i].find('=');
        if (eq == std::string::npos)
            return "error expected key=value: " + words[i];
        const std::string key = words[i].substr(0, eq);
        const std::string value = words[i].substr(eq + 1);
        // "repeat" is not part of the status and may stand anywhere among the fields; the last one
        // given counts. With repeat=0 nothing is queued and the reply is still "ok".
        if (key == "repeat") {
            if (!number(value, repeat))
                return "error bad repeat";
        } else if (!statusField(status, key, value)) {
            return "error bad field: " + words[i];
        }
    }
    // Reached only when every word was understood, so a line with a mistake queues nothing. The
    // lock spans the whole loop, so the repeated answers go in together.
    std::lock_guard lock(sim.m_mutex);
    for (uint32_t i = 0; i < repeat; ++i)
        sim.m_model.QueueStatus(status);
    return "ok";
}

// Words after the verb are ignored.
std::string StandSimControl::clearStatus(StandSim& sim, const Words& /*words*/) {
    std::lock_guard lock(sim.m_mutex);
    sim.m_model.ClearStatusQueue();
    return "ok";
}

// "eprom|flash ADDRESS [COUNT]": the bytes in hexadecimal.
std::string StandSimControl::readMemory(StandSim& sim, const Words& words) {
    const std::string& verb = words[0];
    uint32_t address = 0;
    // The number of bytes shown when the line gives no COUNT.
    uint32_t count = 32;
    // The size tests come first in each pair, so a word is read only if it is there. FlashSize is
    // the upper limit of COUNT for both memories.
    if (words.size() < 2 || !number(words[1], address) || (words.size() > 2 && !number(words[2], count)) ||
        count > FlashSize)
        return "error usage: " + verb + " ADDRESS [COUNT]";
    // m_mutex is not held here, unlike in the commands that reach into m_model.
    return hex(verb == "eprom" ? sim.ReadEprom(address, count) : sim.ReadFlash(address, count));
}

// "set-eprom|set-flash ADDRESS BYTE...", wrapping round at the memory's end.
std::string StandSimControl::writeMemory(StandSim& sim, const Words& words) {
    const std::string& verb = words[0];
    uint32_t address = 0;
    if (words.size() < 3 || !number(words[1], address))
        return "error usage: " + verb + " ADDRESS BYTE...";
    // All bytes are read and checked before the first is stored, so a bad one leaves the memory as
    // it was.
    std::vector<uint8_t> bytes;
    for (std::size_t i = 2; i < words.size(); ++i) {
        uint32_t b = 0;
        if (!number(words[i], b) || b > 255)
            return "error bad byte: " + words[i];
        bytes.push_back(static_cast<uint8_t>(b));
    }
    std::lock_guard lock(sim.m_mutex);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Two bytes written at EpromSize - 1 go to the last cell and then to cell 0.
        if (verb == "set-eprom")
            sim.m_model.Eprom()[(address + i) % EpromSize] = bytes[i];
        else
            sim.m_model.Flash()[(address + i) % FlashSize] = bytes[i];
    }
    // Marks the memory as changed since it was saved; the save command takes the mark back.
    sim.m_model.memoryChanged = true;
    return "ok";
}

// Works on a copy of the words, because "after=N" is taken off the end before the others are read
// by their position.
std::string StandSimControl::fault(StandSim& sim, const Words& line) {
    Words words = line;
    static const std::pair<const char*, SimFault> names[] = {
        {"none", SimFault::None},       {"drop", SimFault::Drop},       {"checksum", SimFault::BadChecksum},
        {"short", SimFault::Short},     {"delay", SimFault::Delay},     {"silent", SimFault::Silent},
        {"garbage", SimFault::Garbage}, {"shifted", SimFault::Shifted}, {"trailing", SimFault::Trailing}};
    // "after=N" may close the line: the fault starts once N more answers have gone out.
    uint32_t after = 0;
    // rfind with position 0 looks only at the start of the word, which makes it a prefix test.
    // More than two words are asked for so that the fault's name is never taken for this option.
    if (words.size() > 2 && words.back().rfind("after=", 0) == 0) {
        if (!number(words.back().substr(6), after))
            return "error bad after";
        words.pop_back();
    }
    uint32_t count = 1;
    uint32_t delayMs = 700;
    // COUNT and DELAY_MS keep their defaults, 1 and 700, when left out. DELAY_MS can be given only
    // after a COUNT.
    if (words.size() < 2 || (words.size() > 2 && !number(words[2], count)) ||
        (words.size() > 3 && !number(words[3], delayMs)))
        return "error usage: fault none|drop|checksum|short|delay|silent|garbage|shifted|trailing "
               "[COUNT] [DELAY_MS] [after=N]";
    for (const auto& [name, fault] : names) {
        if (words[1] == name) {
            // "silent" without a COUNT passes 0 instead of the default 1. As "after=N" is already
            // gone from the words, "fault silent after=2" has two left and also passes 0.
            sim.InjectFault(fault, fault == SimFault::Silent && words.size() == 2 ? 0 : count, delayMs, after);
            return "ok";
        }
    }
    return "error unknown fault: " + words[1];
}

std::string StandSimControl::pace(StandSim& sim, const Words& words) {
    uint32_t baud = 0;
    // For "off" no number is read and baud stays 0, so SetPace gets 0, just as it does for "pace
    // 0".
    if (words.size() != 2 || (words[1] != "off" && !number(words[1], baud)))
        return "error usage: pace BAUD|off";
    sim.SetPace(baud);
    return "ok";
}

std::string StandSimControl::ident(StandSim& sim, const Words& words) {
    uint32_t version = 0;
    // The version is kept in one byte; the limit of 255 lets the cast below keep the whole value.
    if (words.size() != 2 || !number(words[1], version) || version > 255)
        return "error usage: ident VERSION";
    std::lock_guard lock(sim.m_mutex);
    sim.m_model.softwareVersion = static_cast<uint8_t>(version);
    return "ok";
}

std::string StandSimControl::board(StandSim& sim, const Words& words) {
    std::lock_guard lock(sim.m_mutex);
    // Takes the board's information away altogether, which is different from an "invalid" board,
    // whose information is there with a wrong marker.
    if (words.size() == 2 && words[1] == "none") {
        sim.m_model.boardInfo.reset();
        return "ok";
    }
    TSerialNumber serial;
    uint32_t stand = 0;
    // The tests run from left to right, so words[2] and words[3] are read only once the count is
    // known to be four. A line that fails one of them reaches the usage reply with the model
    // unchanged.
    if (words.size() == 4 && (words[1] == "valid" || words[1] == "invalid") && serialText(words[2], serial) &&
        number(words[3], stand) && stand <= 255) {
        // An invalid board differs from a valid one in marker98 alone; its serial and stand number
        // are still those from the line.
        TBoardInfo info = StandModel::ValidBoardInfo(serial, static_cast<uint8_t>(stand));
        if (words[1] == "invalid")
            info.marker98 = 0;
        sim.m_model.boardInfo = info;
        return "ok";
    }
    return "error usage: board none | board valid|invalid YY-NNNNN STAND";
}

// The result codes the stand gives a serial-number write, one a poll, the last repeated.
std::string StandSimControl::serialResults(StandSim& sim, const Words& words) {
    std::vector<uint8_t> codes;
    for (std::size_t i = 1; i < words.size(); ++i) {
        uint32_t code = 0;
        if (!number(words[i], code) || code > 255)
            return "error bad result code: " + words[i];
        codes.push_back(static_cast<uint8_t>(code));
    }
    // A line with no codes is refused, so the list stored below has at least one to repeat.
    if (codes.empty())
        return "error usage: serial-results CODE...";
    std::lock_guard lock(sim.m_mutex);
    // The new codes replace the earlier list as a whole; they are not added to it.
    sim.m_model.serialResults = codes;
    return "ok";
}

std::string StandSimControl::cycles(StandSim& sim, const Words& words) {
    // Without a SEED this is 1 every time, not a random value. "cycles off" accepts a SEED as well
    // and passes it on.
    uint32_t seed = 1;
    if (words.size() < 2 || (words[1] != "on" && words[1] != "off") || (words.size() > 2 && !number(words[2], seed)))
        return "error usage: cycles on|off [SEED]";
    std::lock_guard lock(sim.m_mutex);
    sim.m_model.SetCycles(words[1] == "on", seed);
    return "ok";
}

std::string StandSimControl::climb(StandSim& sim, const Words& words) {
    uint32_t step = 0;
    // "off" leaves step at 0, the value for no climb. A typed 0 is refused, so "off" is the only
    // way to end a climb from here.
    if (words.size() != 2 || (words[1] != "off" && (!number(words[1], step) || step == 0 || step > 1000)))
        return "error usage: climb UA|off (1 to 1000 µA a board)";
    std::lock_guard lock(sim.m_mutex);
    sim.m_model.SetClimb(step);
    return "ok";
}

std::string StandSimControl::stats(StandSim& sim, const Words& /*words*/) {
    // The figures are all read under one lock, so they belong to the same moment.
    std::lock_guard lock(sim.m_mutex);
    const auto written = sim.m_model.LastSerialWritten();
    return "answers=" + std::to_string(sim.m_answersSent) + " refused=" + std::to_string(sim.m_framesRefused) +
           " restarts=" + std::to_string(sim.m_model.Restarts()) +
           " queued=" + std::to_string(sim.m_model.QueuedStatusCount()) +
           " serial-written=" + (written ? SerialToText(*written) : std::string("none"));
}

std::string StandSimControl::save(StandSim& sim, const Words& /*words*/) {
    // The lock is held until the mark below is cleared, so a change made under the same lock
    // cannot slip in between writing the file and clearing the mark.
    std::lock_guard lock(sim.m_mutex);
    if (sim.m_stateFile.empty())
        return "error no state file";
    if (!sim.m_model.SaveState(sim.m_stateFile))
        return "error cannot write " + sim.m_stateFile;
    // Cleared only after the file was written; a failed save leaves the memory marked as changed.
    sim.m_model.memoryChanged = false;
    return "ok";
}
