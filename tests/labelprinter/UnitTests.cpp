// The program's rules, called directly: command line, settings lookup, barcode data and fitting, printer.
#include "labelprinter/CommandLine.h"
#include "labelprinter/IniLookup.h"
#include "labelprinter/LabelBarcode.h"
#include "labelprinter/LabelGeometry.h"
#include "labelprinter/LabelValues.h"
#include "labelprinter/PrinterChoice.h"
#include "labelprinter/SystemSettingsFolder.h"
#include "tests/labelprinter/LabelTestTools.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace {

// Calls the label program's rules as plain functions, with no window and no program started. Most
// tests are tables of inputs and expected results, run row by row, with the failing row named in
// the message. Together they follow a label's data: arguments give a serial, the bytes of
// Etiqor.ini give values and their encoding, the serial becomes barcode data, then Code 128
// modules, then dots on the page, and last a printer is chosen. The tests share no state, and
// those that need files make them in temporary folders.
TEST(CommandLine, EveryExactSnArgumentSetsTheSerialAndTheLastWins) {
    // The prefix must match in exact case at the very start of an argument, and all that follows
    // is the serial: "SN=SN=3" gives "SN=3", while " SN=7" is ignored. An empty "SN=" still counts
    // as the last one, so it wipes an earlier "SN=1". The last row passes its length, 6, because a
    // plain literal would end at the zero byte; the three bytes after the prefix must all survive.
    const struct {
        std::vector<std::string> arguments;
        std::string serial;
    } cases[] = {
        {{}, ""},
        {{"SN=18-00123"}, "18-00123"},
        {{"SN=1", "SN=2"}, "2"},
        {{"SN=1", "sn=5"}, "1"},
        {{"sn=5"}, ""},
        {{"Sn=5", "sN=6", " SN=7"}, ""},
        {{"SN="}, ""},
        {{"SN=1", "SN="}, ""},
        {{"SN=18", "00123"}, "18"},
        {{"SN=SN=3"}, "SN=3"},
        {{"SN=18 00123"}, "18 00123"},
        {{"xSN=4", "SN=\xd0\xb0\xd0\xb1\xd0\xb2"}, "\xd0\xb0\xd0\xb1\xd0\xb2"},
        {{"SN", "S", ""}, ""},
        {{"SN=1", "-platform", "SN=2"}, "2"}, // Qt's options are nothing special
        {{std::string("SN=a\0b", 6)}, std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SerialFromArguments(c.arguments), c.serial) << ::testing::PrintToString(c.arguments);
    }
}

TEST(CommandLine, HelpOnlyAsTheFirstArgument) {
    // The first argument is compared as a whole, so "--help=1" and "--HELP" are not requests for
    // help, and an empty list has to be handled before its first element is looked at.
    const struct {
        std::vector<std::string> arguments;
        bool help;
    } cases[] = {
        {{"--help"}, true},           {{"-h"}, true},         {{"-h", "SN=1"}, true},
        {{"SN=1", "-h"}, false},      {{"SN=--help"}, false}, {{"--HELP"}, false},
        {{"-help"}, false},           {{"--help=1"}, false},  {{}, false},
        {{"SN=18", "--help"}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AsksForHelp(c.arguments), c.help) << ::testing::PrintToString(c.arguments);
    }
}

TEST(IniLookup, FollowsTheWindowsProfileRules) {
    // Sections and keys match whatever their case, and the first hit decides: a second PROD is
    // ignored, and so is a second [DATA] section even if the first lacks the key. Blanks around
    // key and value are dropped, then one matching pair of quotes, so blanks inside quotes
    // survive. CR, LF or both end a line: "PROD=a b\rc" gives "a b".
    const struct {
        const char* text;
        const char* key;
        // Tells a missing key from an empty one: "PROD=" gives an empty string, while "PROD"
        // without an equals sign gives nullopt.
        std::optional<std::string> value;
    } cases[] = {
        {"[DATA]\r\nPROD=a\r\n", "PROD", "a"},
        {"[data]\nprod=a\n", "PROD", "a"},
        {"[Data]\r\nPrOd=a", "PROD", "a"},
        {"  [DATA]  \r\n\t PROD \t=  a b  \r\n", "PROD", "a b"},
        {"[DATA]\r\nPROD=\"  quoted  \"\r\n", "PROD", "  quoted  "},
        {"[DATA]\r\nPROD='single'\r\n", "PROD", "single"},
        {"[DATA]\r\nPROD=\"unbalanced\r\n", "PROD", "\"unbalanced"},
        {"[DATA]\r\nPROD=a=b\r\n", "PROD", "a=b"},
        {"[DATA]\r\nPROD=\r\n", "PROD", ""},
        {"[DATA]\r\nPROD=first\r\nPROD=second\r\n", "PROD", "first"},
        {"[DATA]\r\nRES=1\r\n[DATA]\r\nPROD=later\r\n", "PROD", std::nullopt},
        {"[SETUP]\r\nPROD=a\r\n", "PROD", std::nullopt},
        {"PROD=before\r\n[DATA]\r\n", "PROD", std::nullopt},
        {"[DATA]\r\nPROD=a\r\n[OTHER]\r\nRES=b\r\n", "RES", std::nullopt},
        {"[DATAX]\r\nPROD=a\r\n", "PROD", std::nullopt},
        {"[DATA]\r\n;PROD=commented\r\n", "PROD", std::nullopt},
        {"[DATA]\r\nPRODUCT=a\r\n", "PROD", std::nullopt},
        {"[DATA]\r\nPROD\r\n", "PROD", std::nullopt},
        {"", "PROD", std::nullopt},
        {"[DATA]\r\nPROD=\xcf\xee\xe2\xe5\xf0\xe5\xed\xee\r\n", "prod", "\xcf\xee\xe2\xe5\xf0\xe5\xed\xee"},
        {"[DATA ]\r\nPROD=a\r\n", "PROD", "a"},
        {"[ \tDATA\t ]\r\nPROD=a\r\n", "PROD", "a"},
        {"[DA TA]\r\nPROD=a\r\n", "PROD", std::nullopt},
        {"[DATA]\rPROD=a\rRES=b\r", "RES", "b"},
        {"[DATA]\rPROD=a\r", "PROD", "a"},
        {"[OTHER]\rPROD=x\r[DATA]\n\rPROD=a", "PROD", "a"},
        {"[DATA]\r\r\n\nPROD=a b\rc\r\n", "PROD", "a b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FindIniValue(c.text, "DATA", c.key), c.value) << c.text;
    }
}

// Text as Windows' "Unicode" saves it: UTF-16 with its byte-order mark.
std::string Utf16(std::u16string_view text, bool bigEndian) {
    // Neither mark holds a zero byte, so building the string from a literal keeps both bytes.
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t unit : text) {
        // For example U+041C splits into 04 and 1C: big-endian writes 04 1C, little-endian 1C 04.
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        // The braces make a string of exactly two bytes even when one is zero, as with ASCII: "D"
        // is 44 00 in little-endian.
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

TEST(IniEncoding, UnicodeAndUtf8FilesAreReadAsTheirTextElseWindows1251) {
    const std::string cyrillicUtf8 = "\xd0\x9c\xd0\xb0\xd0\xb9"; // "Май"
    // The same word in Windows-1251. It cannot pass for UTF-8: CC announces a continuation byte
    // between 80 and BF, but E0 follows.
    const std::string cyrillic1251 = "\xcc\xe0\xe9";
    // Bytes that are not valid UTF-8 (overlong, a surrogate, a cut sequence) come back unchanged
    // as Windows-1251. UTF-16 text comes back as UTF-8: the pair D83D DE00 is U+1F600, or F0 9F 98
    // 80, a lone D800 becomes the replacement character EF BF BD, and an odd last byte is dropped.
    // Without its mark, UTF-16 has zero bytes between the letters, so no [DATA] is found.
    const struct {
        const char* name;
        std::string bytes;
        std::optional<std::string> value;
        // Plain ASCII is expected as Windows1251 even after a UTF-8 mark; both encodings read such
        // bytes alike.
        TTextEncoding encoding;
    } cases[] = {
        {"1251", "[DATA]\r\nPROD=" + cyrillic1251 + "\r\n", cyrillic1251, TTextEncoding::Windows1251},
        {"ASCII", "[DATA]\r\nPROD=May\r\n", "May", TTextEncoding::Windows1251},
        {"UTF-8", "[DATA]\nPROD=" + cyrillicUtf8 + "\n", cyrillicUtf8, TTextEncoding::Utf8},
        {"UTF-8 mark", "\xEF\xBB\xBF[DATA]\r\nPROD=" + cyrillicUtf8, cyrillicUtf8, TTextEncoding::Utf8},
        {"UTF-8 mark, ASCII", "\xEF\xBB\xBF[DATA]\r\nPROD=May", "May", TTextEncoding::Windows1251},
        {"UTF-8 mark, 1251 inside", "\xEF\xBB\xBF[DATA]\r\nPROD=" + cyrillic1251, cyrillic1251,
         TTextEncoding::Windows1251},
        {"overlong UTF-8 is 1251", "[DATA]\r\nPROD=\xC0\xAF", "\xC0\xAF", TTextEncoding::Windows1251},
        {"UTF-8 surrogate is 1251", "[DATA]\r\nPROD=\xED\xA0\x80", "\xED\xA0\x80", TTextEncoding::Windows1251},
        {"cut UTF-8 is 1251", "[DATA]\r\nPROD=\xD0", "\xD0", TTextEncoding::Windows1251},
        {"UTF-16 LE", Utf16(u"[DATA ]\rPROD=\u041C\u0430\u0439", false), cyrillicUtf8, TTextEncoding::Utf8},
        {"UTF-16 BE", Utf16(u"[DATA]\r\nPROD=\u041C\u0430\u0439", true), cyrillicUtf8, TTextEncoding::Utf8},
        {"UTF-16 pair and lone surrogate", Utf16(u"[DATA]\nPROD=\xD83D\xDE00\xD800x", false),
         "\xF0\x9F\x98\x80\xEF\xBF\xBDx", TTextEncoding::Utf8},
        {"UTF-16 odd last byte", Utf16(u"[DATA]\nPROD=a", false) + "b", "a", TTextEncoding::Utf8},
        {"UTF-16 without its mark finds nothing", Utf16(u"[DATA]\nPROD=a", false).substr(2), std::nullopt,
         TTextEncoding::Windows1251},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<TIniValue> found = LookUpIniValue(c.bytes, "DATA", "PROD");
        // Ends the test on a mismatch, so the value is read below only when both sides have one.
        // The row that expects nothing passes here and skips the block.
        ASSERT_EQ(found.has_value(), c.value.has_value());
        if (found) {
            EXPECT_EQ(found->text, *c.value);
            EXPECT_EQ(found->encoding, c.encoding);
        }
    }
}

TEST(LabelValues, ResolveFromAFreshReadOfEtiqorIni) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Only builds the path; the file does not exist yet, which the first lookups rely on.
    const QString settings = SettingsPathIn(dir.path());
    EXPECT_EQ(settings, dir.filePath(QStringLiteral("Etiqor.ini")));

    // No file: everything empty, except SN from the command line.
    EXPECT_EQ(ResolveLabelVariable(QStringLiteral("PROD"), QString(), settings), QString());
    EXPECT_EQ(ResolveLabelVariable(QStringLiteral("SN"), QString(), settings), QString());
    EXPECT_EQ(ResolveLabelVariable(QStringLiteral("SN"), QStringLiteral("18-00123"), settings), "18-00123");

    // Truncate discards the previous content, so after the second call RES is the only key left.
    // The file is closed when the lambda returns, before the next lookup opens it. A failed ASSERT
    // leaves only the lambda, not the test.
    auto write = [&](const QString& text) {
        QFile file(settings);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(ToWindows1251(text));
    };
    write(QStringLiteral("[DATA]\r\nPROD=Поверено 12.2018\r\nRES=Годен\r\nSN=07-00005\r\n"));
    EXPECT_EQ(ResolveLabelVariable(QStringLiteral("PROD"), QString(), settings), QStringLiteral("Поверено 12.2018"));
    EXPECT_EQ(ResolveLabelVariable(QStringLiteral("RES"), QString(), settings), QStringLiteral("Годен"));
    EXPECT_EQ(ResolveLabelVariable(QStringLiteral("SN"), QString(), settings), QStringLiteral("07-00005"));
    // A serial from the command line wins over the file's SN=07-00005.
    EXPECT_EQ(ResolveLabelVariable(QStringLiteral("SN"), QStringLiteral("1"), settings), QStringLiteral("1"));
    EXPECT_EQ(ResolveLabelVariable(QStringLiteral("OTHER"), QString(), settings), QString());

    // Each variable opens the file anew: a change between two lookups is seen by the second.
    write(QStringLiteral("[DATA]\r\nRES=Брак\r\n"));
    EXPECT_EQ(ResolveLabelVariable(QStringLiteral("RES"), QString(), settings), QStringLiteral("Брак"));
    // A value remembered from the first file would show up here as "Поверено 12.2018".
    EXPECT_EQ(ResolveLabelVariable(QStringLiteral("PROD"), QString(), settings), QString());
}

TEST(LabelValues, SettingsBesideTheProgramElseThePcsElseNone) {
    QTemporaryDir beside;
    QTemporaryDir system;
    ASSERT_TRUE(beside.isValid() && system.isValid());
    // An empty file is enough: the search looks at whether the file is there, not at what it
    // holds.
    const auto put = [](const QTemporaryDir& dir) {
        QFile f(dir.filePath(QStringLiteral("Etiqor.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    };
    EXPECT_EQ(FindSettingsFile(beside.path(), system.path()), QString());
    put(system);
    EXPECT_EQ(FindSettingsFile(beside.path(), system.path()), system.filePath(QStringLiteral("Etiqor.ini")));
    put(beside);
    // Both files exist by now, so this checks the order of the search and not just that something
    // is found.
    EXPECT_EQ(FindSettingsFile(beside.path(), system.path()), beside.filePath(QStringLiteral("Etiqor.ini")));
    // A folder of that name is no settings file.
    QTemporaryDir other;
    ASSERT_TRUE(QDir(other.path()).mkdir(QStringLiteral("Etiqor.ini")));
    EXPECT_EQ(FindSettingsFile(other.path(), system.path()), system.filePath(QStringLiteral("Etiqor.ini")));
    // With no second folder to try, the result is empty, not a path made from the file name alone.
    EXPECT_EQ(FindSettingsFile(other.path(), QString()), QString());
}

TEST(LabelValues, ThePcsSettingsAreWhereOnlyAdministratorsWrite) {
#ifdef _WIN32
    // The shared application data folder, never a folder at the root of the current drive.
    const QString programData = QDir::fromNativeSeparators(qEnvironmentVariable("ProgramData"));
    // Without this stop an empty variable would make the expected path "/Tervix", the very root
    // folder the test rules out.
    ASSERT_FALSE(programData.isEmpty());
    // Compared in lower case because Windows paths do not depend on case.
    EXPECT_EQ(SystemSettingsFolder().toLower(), (programData + QStringLiteral("/Tervix")).toLower());
    // The colon demands a drive letter. An empty path fails the first condition, so at(1) is not
    // reached.
    EXPECT_TRUE(QDir::isAbsolutePath(SystemSettingsFolder()) && SystemSettingsFolder().at(1) == QLatin1Char(':'));
#else
    EXPECT_EQ(SystemSettingsFolder(), QStringLiteral("/etc/tervix"));
#endif
}

TEST(BarcodeData, SerialsOfDigitsAndDashesKeepOnlyTheirDigits) {
    // Dashes go only when the rest is digits and there is at least one. Any other character leaves
    // the serial as it stands: "18-0012a" keeps its dash, and so does "-" alone, which would
    // otherwise end up empty.
    const struct {
        QString serial;
        std::string data;
    } cases[] = {
        {"18-00123", "1800123"},
        {"07-00005", "0700005"},
        {"99-99999", "9999999"},
        {"123456", "123456"},
        {"1-2-3", "123"},
        {"abc", "abc"},
        {"18-0012a", "18-0012a"},
        {"18 00123", "18 00123"},
        {"-", "-"},
        {"", ""},
        {"+18", "+18"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BarcodeDataFor(c.serial), c.data) << c.serial.toStdString();
    }
}

// Module patterns from ISO/IEC 15417, written as module runs bar first.
std::vector<bool> Pattern(const char* runs) {
    // Each digit is the width of a run, and runs alternate between bar and space: "211232" becomes
    // 11010011100, 11 modules. The text must consist of digits, as each one is turned into a count
    // by subtracting '0'.
    std::vector<bool> modules;
    bool bar = true;
    for (const char* run = runs; *run != '\0'; ++run, bar = !bar) {
        modules.insert(modules.end(), static_cast<std::size_t>(*run - '0'), bar);
    }
    return modules;
}

std::vector<bool> Symbol(const std::vector<bool>& modules, int index) {
    // Symbols are 11 modules wide, except the stop pattern with its 13, so this suits any symbol
    // before the stop. There is no bounds check: callers first assert the size of the row.
    return {modules.begin() + index * 11, modules.begin() + index * 11 + 11};
}

TEST(BarcodeEncoding, DigitPairsInCodeSetCAndAnOddLastDigitAfterCodeB) {
    const std::vector<bool> startC = Pattern("211232");
    const std::vector<bool> codeB = Pattern("114131");
    const std::vector<bool> stop = Pattern("2331112");

    const TBarcodeRow seven = EncodeCode128(BarcodeDataFor(QStringLiteral("18-00123")));
    // 90 is seven symbols of 11 (start C, 18, 00, 12, code B, 3, check) plus 13 for the stop. The
    // assertion also protects the indexing below, since a refused text has no modules.
    ASSERT_EQ(seven.modules.size(), 90u) << seven.error;
    EXPECT_EQ(Symbol(seven.modules, 0), startC);
    EXPECT_EQ(Symbol(seven.modules, 4), codeB); // after 18 00 12
    EXPECT_EQ(std::vector<bool>(seven.modules.end() - 13, seven.modules.end()), stop);

    const TBarcodeRow six = EncodeCode128("180012");
    // Five symbols of 11 (start C, three pairs, check) plus the stop: 55 + 13 = 68. An even number
    // of digits needs no switch to code B.
    ASSERT_EQ(six.modules.size(), 68u);
    EXPECT_EQ(Symbol(six.modules, 0), startC);

    // Nine symbols and the stop, two symbols more than the same serial without its dash. Those 22
    // modules are what dropping dashes saves.
    const TBarcodeRow eight = EncodeCode128("18-00123"); // the serial as it stands: 112 modules
    EXPECT_EQ(eight.modules.size(), 112u);
}

TEST(BarcodeEncoding, TextsCode128CannotCarryAreRefused) {
    EXPECT_TRUE(EncodeCode128("").modules.empty());
    // toStdString gives UTF-8, so the encoder meets bytes above 127. A refusal shows as an empty
    // row together with an error text.
    const TBarcodeRow cyrillic = EncodeCode128(QStringLiteral("Ф-1").toStdString());
    EXPECT_TRUE(cyrillic.modules.empty());
    EXPECT_FALSE(cyrillic.error.empty());
    // Start, three letters, check and stop: 5 * 11 + 13 = 68.
    EXPECT_EQ(EncodeCode128("abc").modules.size(), 68u);
}

TEST(BarcodeFit, LargestWholeDotModuleNotAbove1Of96InchThatFits) {
    // Ten blank modules on either side count towards the width, so 90 modules need 110 times the
    // module's dots: 330 at 3 dots, which is why 329 gives 2. The upper limit is dpi / 96 rounded
    // down, but at least 1: 3 at 300 dpi, 6 at 600, and 1 at 72.
    const struct {
        // Without the 20 quiet modules, which the function adds itself.
        int symbolModules;
        int availableDots;
        int dpi;
        // 0 means the symbol cannot be printed in that space, or that there is no symbol.
        int moduleDots;
    } cases[] = {
        {90, 223, 300, 2},  // seven digits on the label at 300 dpi: 3 dots would need 330
        {90, 330, 300, 3},  // room for 3 dots: 3 (1/96 inch is 3.125 dots)
        {90, 1000, 300, 3}, // never above 1/96 inch however much room there is
        {90, 329, 300, 2},  //
        {46, 223, 300, 3},  //
        {68, 223, 300, 2},  //
        {90, 447, 600, 4},  //
        {90, 151, 203, 1},  // 203 dpi: 1/96 inch is 2.1 dots; 2 would need 220
        {90, 110, 300, 1},  // exactly one dot a module
        {90, 109, 300, 0},  // not even that
        {0, 223, 300, 0},   //
        {90, 223, 72, 1},   // below 96 dpi one dot is the smallest module there is
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FitModuleDots(c.symbolModules, c.availableDots, c.dpi), c.moduleDots)
            << c.symbolModules << " modules in " << c.availableDots << " dots at " << c.dpi;
    }
}

TEST(BarcodePlacement, QuietZonesStartAt5MmAndEndOnTheLabel) {
    // 283 dots is a 24 mm page at 300 dpi. The quiet zone starts at 5 mm rounded up, dot 60,
    // leaving 223 dots; 110 modules fit at 2 dots each. The bars then start ten modules later, at
    // 60 + 20 = 80, and end at 80 + 180 = 260.
    const auto at300 = PlaceBarcode(90, 300, 283);
    ASSERT_TRUE(at300.has_value());
    EXPECT_EQ(at300->moduleDots, 2);
    EXPECT_EQ(at300->quietStartDot, 60); // 5.0 mm is 59.06 dots
    EXPECT_EQ(at300->barsStartDot, 80);
    EXPECT_EQ(at300->barsEndDot, 260);
    // The 20 dots are the closing quiet zone, ten modules of 2 dots, which must still lie on the
    // page.
    EXPECT_LE(at300->barsEndDot + 20, 283);

    // A device whose page is shorter than 24 mm fits the code to what it has.
    const auto shortPage = PlaceBarcode(90, 300, 260);
    ASSERT_TRUE(shortPage.has_value());
    // 260 - 60 leaves 200 dots, short of the 220 that 2-dot modules need.
    EXPECT_EQ(shortPage->moduleDots, 1);
    // 300 modules and their quiet zones take 320 dots even at one dot each, more than the 223
    // available, so there is no placement at all.
    EXPECT_FALSE(PlaceBarcode(300, 300, 283).has_value());
}

TEST(PrinterChoice, TheLabelWriterByNameOrDescriptionElseTheDefault) {
    // A name or description must match the whole model name, with case ignored and underscores in
    // a name taken as blanks; a longer model name is no match. Whichever of the two matched, the
    // queue's name is returned, as in the row that gives "dymo". With no match the default is
    // taken, and that may be empty.
    const struct {
        std::vector<TPrinterEntry> printers;
        QString defaultPrinter;
        QString chosen;
    } cases[] = {
        {{{"Office", "Laser"}, {"DYMO_LabelWriter_400", "DYMO LabelWriter 400"}}, "Office", "DYMO_LabelWriter_400"},
        {{{"Office", "Laser"}, {"dymo", "DYMO LabelWriter 400"}}, "Office", "dymo"},
        {{{"DYMO_LabelWriter_400", "Labels"}}, "", "DYMO_LabelWriter_400"},
        {{{"DYMO LabelWriter 400", ""}}, "", "DYMO LabelWriter 400"},
        {{{"dymo_labelwriter_400", ""}}, "x", "dymo_labelwriter_400"},
        {{{"Office", "Laser"}, {"DYMO_LabelWriter_450", "DYMO LabelWriter 450"}}, "Office", "Office"},
        {{{"DYMO_LabelWriter_400_Turbo", "DYMO LabelWriter 400 Turbo"}}, "", ""},
        {{}, "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChooseLabelPrinter(c.printers, c.defaultPrinter), c.chosen) << c.chosen.toStdString();
    }
}

} // namespace
