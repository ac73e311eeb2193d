// Firmware load and comparison from the main window: the file dialog, the progress panel and the
// station's words, against the simulated stand.

#include "tests/common/RunProgram.h"
#include "tests/console/ServiceStation.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QTest>

#include <cstdio>
#include <fstream>
#include <optional>

namespace {

// An Intel HEX file of image bytes from 0 on and, when given, configuration bytes at 0x300000.
std::string hexText(const std::vector<uint8_t>& image, const std::vector<uint8_t>& config) {
    std::string text;
    // Appends one record: colon, byte count, 16-bit address, type, data, checksum. Callers pass at
    // most 16 bytes, so the count fits its two digits.
    auto record = [&text](uint8_t type, uint16_t address, const uint8_t* data, std::size_t count) {
        // The sum covers the count, both address bytes and the type, then the data, modulo 256.
        uint8_t sum = static_cast<uint8_t>(count + (address >> 8) + (address & 0xFF) + type);
        char head[16];
        std::snprintf(head, sizeof head, ":%02zX%04X%02X", count, address, type);
        text += head;
        for (std::size_t i = 0; i < count; ++i) {
            char two[4];
            std::snprintf(two, sizeof two, "%02X", data[i]);
            text += two;
            sum = static_cast<uint8_t>(sum + data[i]);
        }
        char tail[8];
        // The checksum is the two's complement of the sum, so that the bytes of a whole record add
        // up to zero. For the record that selects 0x300000 the sum is 02 + 04 + 30 = 36 hex, and
        // the checksum is CA.
        std::snprintf(tail, sizeof tail, "%02X\r\n", static_cast<uint8_t>(-sum) & 0xFF);
        text += tail;
    };
    // Sixteen bytes to a record, with a shorter last one: 100 bytes make six full records and one
    // of 4 bytes at address 0x60.
    for (std::size_t o = 0; o < image.size(); o += 16) {
        // A data record has just 16 address bits, so each further 64 KiB needs a type 04 record
        // with the upper half. The first 64 KiB need none, as the upper half starts at zero.
        if (o != 0 && o % 0x10000 == 0) {
            const uint8_t upper[2] = {0, static_cast<uint8_t>(o >> 16)};
            record(4, 0, upper, 2);
        }
        record(0, static_cast<uint16_t>(o), image.data() + o, std::min<std::size_t>(16, image.size() - o));
    }
    if (!config.empty()) {
        // The upper address half 0x0030 puts the following data at 0x300000. This comes after the
        // image, because it changes the base for every later data record.
        const uint8_t upper[2] = {0x00, 0x30};
        record(4, 0, upper, 2);
        record(0, 0, config.data(), config.size());
    }
    // The end record, written even when both inputs are empty; it comes out as :00000001FF.
    record(1, 0, nullptr, 0);
    return text;
}

// Repeatable test bytes 3, 10, 17 and so on, repeating after 128. The mask keeps them at 0x7F or
// below, so none can be mistaken for the 0xFF that pads the last flash block.
std::vector<uint8_t> pattern(std::size_t count) {
    std::vector<uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>((i * 7 + 3) & 0x7F);
    return bytes;
}

// Fourteen bytes, which fill the configuration addresses 0x300000 to 0x30000D exactly.
const std::vector<uint8_t> Config = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                     0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0x0E};

class FirmwareWindow : public ServiceStation {
protected:
    // Binary mode keeps the line ends as given. The stream is a temporary, so the file is closed
    // and complete before the path is returned. A name used again overwrites the earlier file.
    QString writeHex(const QString& name, const std::string& text) {
        const QString path = m_data.filePath(name);
        std::ofstream(path.toStdString(), std::ios::binary) << text;
        return path;
    }

    // Chooses path in the open dialog (an empty path: cancel), then notes the message box, if any.
    void choose(const QString& path) {
        // This just sets up the answer; the click that opens the dialog comes afterwards in the
        // test.
        whenModal<QFileDialog>([this, path](QFileDialog* dialog) {
            EXPECT_EQ(dialog->objectName(), QStringLiteral("OpenDialog1"));
            EXPECT_EQ(dialog->nameFilters(), QStringList{QStringLiteral("Microchip HEX file (*.hex)")});
            EXPECT_EQ(dialog->defaultSuffix(), QStringLiteral("hex"));
            EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
            // A cancelled choice starts no transfer, so the look at the panel is not scheduled and
            // panelSeen keeps its value.
            if (path.isEmpty()) {
                static_cast<QDialog*>(dialog)->reject();
                return;
            }
            const QFileInfo file(path);
            typeFileName(dialog, file.absolutePath(), file.fileName());
            // The panel shows before the first block: the one message loop pass sees it.
            QTimer::singleShot(0, station.get(), [this] {
                panelSeen = !station->PanelProgress->isHidden();
                maximumSeen = station->ProgressBar1->maximum();
            });
            // QFileDialog makes accept() protected, so it is called through the base class. The
            // timer above has to be set first, as accepting lets the station go on with the file.
            static_cast<QDialog*>(dialog)->accept();
        });
    }
    void catchBox() {
        // Set up before the click, like choose(), when a test expects an error box. If no box
        // appears, boxText stays without a value, and the comparison with the expected text fails.
        whenModal<QMessageBox>([this](QMessageBox* box) {
            EXPECT_EQ(box->windowTitle(), QStringLiteral("Ошибка"));
            EXPECT_EQ(box->icon(), QMessageBox::Critical);
            boxText = box->text();
            box->button(QMessageBox::Ok)->click();
        });
    }

    std::vector<uint8_t> flash(uint32_t address, uint32_t count) { return sim.ReadFlash(address, count); }

    bool panelSeen = false;
    // Minus one means that the panel was not looked at.
    int maximumSeen = -1;
    // No value means that no box was shown, which differs from a box with empty text. Tests that
    // run several commands reset it between them.
    std::optional<QString> boxText;
};

TEST_F(FirmwareWindow, LoadWritesEpromThenFlashAndShowsProgress) {
    const auto image = pattern(100);
    choose(writeHex(QStringLiteral("fw.hex"), hexText(image, Config)));
    station->SetStatusText(2, QStringLiteral("Стенд №1 ПО v3"));
    station->mProchaClick();
    EXPECT_FALSE(boxText);
    EXPECT_EQ(station->StatusText(2), QStringLiteral("Успешно записано..."));
    EXPECT_TRUE(panelSeen);
    // The bar runs in bytes of the image, while its position moves in blocks of 32: 0, 32, 64, 96.
    EXPECT_EQ(maximumSeen, 100);
    EXPECT_TRUE(station->PanelProgress->isHidden());
    // The last position is the start of the last block, not the length.
    EXPECT_EQ(station->ProgressBar1->value(), 96);

    std::vector<uint8_t> expected = image;
    // The 100 bytes end inside the fourth block, and the rest of that block, up to 128, is written
    // as 0xFF. Address 0 of the file lands at 0x8000 in the stand.
    expected.resize(128, 0xFF);
    EXPECT_EQ(flash(0x8000, 128), expected);
    std::vector<uint8_t> eprom = Config;
    // The configuration takes EPROM 128 to 141, two 0xFF bytes fill 142 and 143, and the image
    // length follows at 144 and 145, low byte first: 100, 0.
    eprom.insert(eprom.end(), {0xFF, 0xFF, 100, 0});
    EXPECT_EQ(sim.ReadEprom(128, 18), eprom);
}

TEST_F(FirmwareWindow, CompareMessages) {
    const auto image = pattern(100);
    const QString path = writeHex(QStringLiteral("fw.hex"), hexText(image, Config));
    choose(path);
    station->mProchaClick();
    // Fatal, because the comparisons below mean nothing unless the stand holds this file.
    ASSERT_EQ(station->StatusText(2), QStringLiteral("Успешно записано..."));

    struct Case {
        const char* name;
        // Changes the stand after it has been put back to the loaded state, so a case differs from
        // a good load in one respect.
        std::function<void()> spoil;
        std::optional<QString> box;
        QString panel;
    };
    // The byte at 0x8000 + 100 is 0x8064, past the image but inside its last block, so the
    // difference is reported for the block start 0x8060. EPROM 143 is the last byte of the
    // configuration area and 144 the low byte of the length, hence two different messages for
    // neighbouring addresses. With a silent stand the reading stops at the first address, 128.
    const Case cases[] = {
        {"matching", [] {}, std::nullopt, QStringLiteral("Файл совпал с прошивкой...")},
        {"a byte behind the image end", [this] { setFlash(0x8000 + 100, {0x00}); },
         QStringLiteral("Несовпадение прошивки...\nПервое отличие в блоке FLASH 0x8060."), QString()},
        {"EPROM 143", [this] { setEprom(143, {0x00}); },
         QStringLiteral("Несовпадение в области FUSES...\nПервое отличие на адресе EPROM 143."), QString()},
        {"the length", [this] { setEprom(144, {99}); },
         QStringLiteral("Несовпадение длины прошивки...\nПервое отличие на адресе EPROM 144."), QString()},
        {"a silent stand", [this] { sim.InjectFault(SimFault::Drop); },
         QStringLiteral("Не удаётся прочитать EPROM стенда...\nОстановлено на адресе EPROM 128."), QString()},
    };
    std::vector<uint8_t> loaded = Config;
    loaded.insert(loaded.end(), {0xFF, 0xFF, 100, 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the previous case before the next one spoils something; otherwise the earlier
        // difference would be found first.
        setEprom(128, loaded);
        setFlash(0x8000 + 100, {0xFF});
        c.spoil();
        boxText.reset();
        choose(path);
        // The matching case expects no box, so no handler is set up that would be left waiting.
        if (c.box)
            catchBox();
        // A marker text: since it must be gone afterwards, the check shows that the command did
        // write to the panel, even where the expected text is empty.
        station->SetStatusText(2, QStringLiteral("before"));
        station->mCompareFileClick();
        EXPECT_EQ(boxText, c.box);
        EXPECT_EQ(station->StatusText(2), c.panel);
        EXPECT_TRUE(station->PanelProgress->isHidden());
    }
}

TEST_F(FirmwareWindow, FileRefusals) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<QString> box;
    };
    const Case cases[] = {
        // The box keeps the station's text and says on a second line where the file is broken.
        {"bad sum", ":0100000000FE\r\n:00000001FF\r\n",
         QStringLiteral("Не могу прочитать файл...\nОшибка в записи на строке 1. Ничего не записано.")},
        {"a bad digit after a blank line", ":0100000000FF\n\n:01000100G0FE\n:00000001FF\n",
         QStringLiteral("Не могу прочитать файл...\nОшибка в записи на строке 3. Ничего не записано.")},
        {"no end record", ":0100000000FF\r\n:0100010000FE\r\n",
         QStringLiteral("Не могу прочитать файл...\nФайл кончается на строке 2 без записи конца файла. "
                        "Ничего не записано.")},
        {"32769 bytes", hexText(pattern(32769), {}),
         QStringLiteral("Слишком длинный файл...\nПрошивка в файле занимает 32769 байт, во FLASH стенда помещается "
                        "32768. Ничего не записано.")},
        {"cancelled", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxText.reset();
        // Comparing this count before and after the click shows that the file was refused without
        // any exchange with the stand.
        const uint64_t before = answers();
        // Empty text stands for cancelling the file dialog: no file is written and choose() gets
        // an empty path.
        choose(c.text.empty() ? QString() : writeHex(QStringLiteral("refused.hex"), c.text));
        if (c.box)
            catchBox();
        station->SetStatusText(2, QStringLiteral("before"));
        station->mProchaClick();
        EXPECT_EQ(boxText, c.box);
        EXPECT_EQ(station->StatusText(2), QString());
        EXPECT_EQ(answers(), before) << "nothing is sent";
    }
}

// Files from real tools whose firmware the stand would never get, and a file with nothing but its end
// record: both commands refuse them before anything is sent, and the load says nothing was written.
TEST_F(FirmwareWindow, FilesWithoutFirmwareForTheStandAreRefused) {
    // Raw bytes, not HEX text, as input for objcopy; the length is passed explicitly.
    const QString bin = writeHex(QStringLiteral("four.bin"), std::string("\x01\x02\x03\x04", 4));
    const QString above = m_data.filePath(QStringLiteral("above.hex"));
    const QString stm = m_data.filePath(QStringLiteral("stm.hex"));
    // Needs srec_cat and, below, objcopy under /usr/bin. A failed run ends the test here, as a
    // missing file would be refused for another reason than the one under test.
    ASSERT_EQ(runProgram({"/usr/bin/srec_cat", "-generate", "0x10000", "0x10100", "-repeat-data", "1", "2", "3", "-o",
                          above.toStdString(), "-intel"})
                  .exitCode,
              0);
    ASSERT_EQ(runProgram({"/usr/bin/objcopy", "-I", "binary", "-O", "ihex", "--change-addresses", "0x08000000",
                          bin.toStdString(), stm.toStdString()})
                  .exitCode,
              0);
    struct Case {
        const char* name;
        QString path;
        QString box;
    };
    const Case cases[] = {
        {"srec_cat above 64 KiB", above,
         QStringLiteral("Не могу прочитать файл...\nДанные на строке 2 лежат по адресу 0x10000, вне прошивки "
                        "(0x0000–0x7FFF) и области FUSES (0x300000–0x30000D). Ничего не записано.")},
        {"objcopy at 0x08000000", stm,
         QStringLiteral("Не могу прочитать файл...\nДанные на строке 2 лежат по адресу 0x8000000, вне прошивки "
                        "(0x0000–0x7FFF) и области FUSES (0x300000–0x30000D). Ничего не записано.")},
        {"a segment record moving data",
         writeHex(QStringLiteral("seg.hex"), ":020000021000EC\r\n:0100040001FA\r\n:00000001FF\r\n"),
         QStringLiteral("Не могу прочитать файл...\nЗапись адреса сегмента (тип 02) переносит данные строки 2 на адрес "
                        "0x10004. Ничего не записано.")},
        {"only the end record", writeHex(QStringLiteral("end.hex"), ":00000001FF\r\n"),
         QStringLiteral("В файле нет прошивки...\nВ файле нет ни одного байта для FLASH стенда (адреса 0x0000–0x7FFF). "
                        "Ничего не записано.")},
        {"only configuration bytes", writeHex(QStringLiteral("config.hex"), hexText({}, Config)),
         QStringLiteral("В файле нет прошивки...\nВ файле нет ни одного байта для FLASH стенда (адреса 0x0000–0x7FFF). "
                        "Ничего не записано.")},
    };
    // Taken once before the ten runs and compared after them, so a write by any of them would
    // show.
    const std::vector<uint8_t> epromBefore = sim.ReadEprom(128, 18);
    for (const Case& c : cases) {
        // Loading and comparing must refuse a file with the same words.
        for (const bool load : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (load ? ", load" : ", compare"));
            boxText.reset();
            const uint64_t before = answers();
            choose(c.path);
            catchBox();
            station->SetStatusText(2, QStringLiteral("before"));
            if (load)
                station->mProchaClick();
            else
                station->mCompareFileClick();
            EXPECT_EQ(boxText, c.box);
            EXPECT_EQ(station->StatusText(2), QString());
            EXPECT_EQ(answers(), before) << "nothing is sent";
        }
    }
    EXPECT_EQ(sim.ReadEprom(128, 18), epromBefore);
}

// The stand refuses the very first write of a load: the box says the stand was left as it was.
TEST_F(FirmwareWindow, ALoadRefusedAtItsFirstWriteSaysNothingWasWritten) {
    choose(writeHex(QStringLiteral("fw.hex"), hexText(pattern(100), Config)));
    // The fault is in place before the click, so it meets the first exchange. The file itself is
    // good, and the box therefore speaks of the EPROM, which a load writes before the flash.
    sim.InjectFault(SimFault::Drop);
    catchBox();
    station->mProchaClick();
    EXPECT_EQ(boxText, QStringLiteral("Не удалось записать в EPROM...\nНичего не записано."));
}

TEST_F(FirmwareWindow, AClickWhileTheProgressPanelShowsDoesNothing) {
    // Shown by hand to stand for a transfer in progress, without having to click in the middle of
    // one.
    station->PanelProgress->setVisible(true);
    station->SetStatusText(2, QStringLiteral("kept"));
    bool dialogOpened = false;
    whenModal([&dialogOpened](QWidget* modal) {
        dialogOpened = true;
        // Closes an unexpected dialog from its own event loop, so that a failure is reported and
        // the click does not hang.
        QTimer::singleShot(0, modal, [modal] { static_cast<QDialog*>(modal)->reject(); });
    });
    // A dialog would be answered inside the click that opened it.
    station->mProchaClick();
    station->mCompareFileClick();
    EXPECT_FALSE(dialogOpened);
    EXPECT_EQ(station->StatusText(2), QStringLiteral("kept"));
    // The count is still zero, so the two clicks sent nothing to the stand.
    EXPECT_EQ(answers(), 0u);
}

TEST_F(FirmwareWindow, AStandFallingSilentMidLoadThenALoadThatSucceeds) {
    // 4096 bytes are 128 blocks of 32.
    const auto image = pattern(4096);
    const QString path = writeHex(QStringLiteral("fw.hex"), hexText(image, Config));
    // Silent once a third of the blocks are written.
    const QMetaObject::Connection silence =
        QObject::connect(station->ProgressBar1, &QProgressBar::valueChanged, station.get(), [this](int value) {
            if (value == 1376)
                sim.InjectFault(SimFault::Silent, 0);
        });
    choose(path);
    whenModal<QMessageBox>([this](QMessageBox* box) {
        boxText = box->text();
        // The panel is hidden before the message shows.
        EXPECT_TRUE(station->PanelProgress->isHidden());
        // The stand answers again before the box is closed, so the second load starts with a
        // working link.
        sim.InjectFault(SimFault::None);
        box->button(QMessageBox::Ok)->click();
    });
    station->mProchaClick();
    EXPECT_EQ(boxText, QStringLiteral("Ошибка записи во FLASH...\nОстановлено на блоке FLASH 0x8580."));
    EXPECT_EQ(station->ProgressBar1->value(), 1376);
    // The second load passes 1376 too, and would be silenced in its turn if the connection were
    // kept.
    QObject::disconnect(silence);

    boxText.reset();
    choose(path);
    station->mProchaClick();
    EXPECT_FALSE(boxText);
    EXPECT_EQ(station->StatusText(2), QStringLiteral("Успешно записано..."));
    // The start of the last block, 4096 - 32.
    EXPECT_EQ(station->ProgressBar1->value(), 4064);
    // The whole image is compared, so the blocks left over from the broken load must have been
    // completed.
    EXPECT_EQ(flash(0x8000, 4096), image);
}

} // namespace
