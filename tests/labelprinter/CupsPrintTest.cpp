// The real print path: EtiqorR chooses a queue of a private cupsd and prints; the DYMO driver's output is
// read back into the label the printer would print.
#include "labelprinter/LabelBarcode.h"
#include "tests/labelprinter/DymoRaster.h"
#include "tests/labelprinter/LabelTestTools.h"
#include "tests/labelprinter/PrivateCups.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Converts at 300 dots per inch: 24 mm is 283.46 and gives 283 dots, 26 mm gives 307.
int Dots(double mm) {
    return static_cast<int>(std::lround(mm * 300 / 25.4));
}

// Runs the label program once against the private print server; CUPS_SERVER directs the CUPS
// library to its socket in place of the system's.
TLabelSandbox::TRun PrintThrough(const TPrivateCups& cups, const TLabelSandbox& sandbox, const QString& serial) {
    // The settings are written as Windows-1251 bytes, so the Cyrillic values have to be decoded by
    // the program before they can be printed.
    sandbox.WriteFile(QStringLiteral("Etiqor.ini"),
                      ToWindows1251(QStringLiteral("[DATA]\r\nPROD=Май 18\r\nRES=Годен\r\n")));
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("CUPS_SERVER"), cups.Socket());
    return sandbox.Run({QStringLiteral("SN=") + serial}, QString(), environment);
}

TEST(CupsPrint, TheLabelWriterQueuePrintsA26By24MmLabelThatScans) {
    // The queue name cannot hold blanks; the default printer is another one and must not be used.
    TPrivateCups cups({{QStringLiteral("Office"), QStringLiteral("Office printer"), true},
                       {QStringLiteral("DYMO_LabelWriter_400"), QStringLiteral("DYMO LabelWriter 400"), false}});
    // A machine that cannot start a cupsd of its own skips the test and does not fail it.
    if (!cups.Problem().isEmpty()) {
        GTEST_SKIP() << "no private cupsd: " << cups.Problem().toStdString();
    }
    TLabelSandbox sandbox;
    ASSERT_TRUE(sandbox.IsValid());
    const auto run = PrintThrough(cups, sandbox, QStringLiteral("18-00123"));
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    // The program's exit only means that the job was handed over; the driver runs afterwards, so
    // the device file is complete only once the queue is idle.
    ASSERT_TRUE(cups.WaitUntilIdle(60)) << "job still pending; see " << cups.ErrorLog().toStdString();
    // No file means that no job reached the default printer.
    EXPECT_FALSE(QFile::exists(cups.DeviceFile(QStringLiteral("Office"))));

    QFile device(cups.DeviceFile(QStringLiteral("DYMO_LabelWriter_400")));
    ASSERT_TRUE(device.open(QIODevice::ReadOnly)) << "no printer data; see " << cups.ErrorLog().toStdString();
    const TLabelWriterPage page = ReadLabelWriterStream(device.readAll());
    ASSERT_TRUE(page.problem.isEmpty()) << page.problem.toStdString();

    // 24 mm of label length and no more than 26 mm across the head, at the LabelWriter's 300 dpi.
    EXPECT_NEAR(page.labelLengthLines, Dots(24.0), 1);
    EXPECT_LE(page.lines, page.labelLengthLines);
    // The bound is 307 + 8 = 315 dots across the head.
    EXPECT_LE(page.widestLineDots, Dots(26.0) + 8);
    EXPECT_GE(page.formFeeds, 1);

    // The decoder works on a picture file, so the page read back is saved first.
    const QString picture = sandbox.Path(QStringLiteral("printed.png"));
    ASSERT_TRUE(page.picture.save(picture));
    const TToolResult scan = DecodeBarcodes(picture);
    EXPECT_EQ(scan.exitCode, 0);
    // The hyphen of the serial is left out of the barcode: 18-00123 is scanned as 1800123.
    EXPECT_EQ(scan.output.trimmed(), QStringLiteral("1800123"));

    // The printer's dots carry exactly the modules, 2 dots each, inside the label with their quiet zones.
    const auto bars = FindBars(page.picture, Dots(15.0), Dots(20.0));
    ASSERT_TRUE(bars.has_value());
    EXPECT_EQ(bars->moduleDots, 2);
    EXPECT_TRUE(bars->runsAreWholeModules);
    // A decoder tolerates small distortions, so a good scan is not enough: the printed modules
    // must equal the encoder's one by one.
    EXPECT_EQ(bars->modules, EncodeCode128("1800123").modules);
    // The 20 dots are ten modules of 2 dots, the quiet zone that Code 128 asks for at either end.
    // The zones lie above and below because the code runs along the feed. The upper one may not
    // begin before 5 mm, which is 59.06 dots, rounded up to 60.
    EXPECT_GE(bars->top - 20, static_cast<int>(std::ceil(5.0 * 300 / 25.4)));
    EXPECT_LE(bars->bottom + 20, page.labelLengthLines);
    EXPECT_TRUE(IsBlank(page.picture, bars->top - 20, bars->top, bars->left, bars->right));
    EXPECT_TRUE(IsBlank(page.picture, bars->bottom, bars->bottom + 20, bars->left, bars->right));
}

TEST(CupsPrint, FindsTheLabelWriterByDescriptionElseUsesTheDefault) {
    // In the first case the queue's name says nothing and its description decides. In the second
    // the description names another model, 450, which must not match, so the default printer gets
    // the label.
    const struct {
        std::vector<TQueue> queues;
        QString expectedQueue;
    } cases[] = {
        {{{"Office", "Office printer", true}, {"labels", "DYMO LabelWriter 400", false}}, "labels"},
        {{{"Office", "Office printer", true}, {"Shipping", "DYMO LabelWriter 450", false}}, "Office"},
    };
    for (const auto& c : cases) {
        TPrivateCups cups(c.queues);
        if (!cups.Problem().isEmpty()) {
            GTEST_SKIP() << "no private cupsd: " << cups.Problem().toStdString();
        }
        TLabelSandbox sandbox;
        ASSERT_TRUE(sandbox.IsValid());
        const auto run = PrintThrough(cups, sandbox, QStringLiteral("07-00005"));
        ASSERT_TRUE(run.finished);
        ASSERT_EQ(run.exitCode, 0) << run.standardError.toStdString();
        ASSERT_TRUE(cups.WaitUntilIdle(60));
        // Looks at each queue, so a label printed on the wrong one, or on both, is noticed.
        for (const TQueue& queue : c.queues) {
            EXPECT_EQ(QFile::exists(cups.DeviceFile(queue.name)), queue.name == c.expectedQueue)
                << queue.name.toStdString();
        }
        QFile device(cups.DeviceFile(c.expectedQueue));
        ASSERT_TRUE(device.open(QIODevice::ReadOnly));
        // The Office queue is read with the same reader, so it has to deliver a LabelWriter stream
        // too when it is the one expected.
        const TLabelWriterPage page = ReadLabelWriterStream(device.readAll());
        const QString picture = sandbox.Path(QStringLiteral("printed.png"));
        ASSERT_TRUE(page.picture.save(picture));
        // The leading zero of 07-00005 must survive, so the serial has to be handled as text and
        // not as a number.
        EXPECT_EQ(DecodeBarcodes(picture).output.trimmed(), QStringLiteral("0700005"));
    }
}

// With no printer at all the label cannot go anywhere: the error box, and the window stays open.
TEST(CupsPrint, NoPrinterIsAnError) {
    TPrivateCups cups({});
    if (!cups.Problem().isEmpty()) {
        GTEST_SKIP() << "no private cupsd: " << cups.Problem().toStdString();
    }
    TLabelSandbox sandbox;
    ASSERT_TRUE(sandbox.IsValid());
    // Started directly and not through PrintThrough, because the program is expected to keep
    // running while its error output is watched.
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // A value inherited from the shell that runs the tests must not reach the program.
    environment.remove(QStringLiteral("ETIQOR_OUTPUT"));
    environment.insert(QStringLiteral("CUPS_SERVER"), cups.Socket());
    process.setProcessEnvironment(environment);
    process.start(sandbox.Program(), {QStringLiteral("SN=18-00123")});
    ASSERT_TRUE(process.waitForStarted());
    // waitForReadyRead watches the current read channel only, which is standard output unless
    // changed; without this line the message would not wake the loop.
    process.setReadChannel(QProcess::StandardError);
    QByteArray errors;
    // The message may arrive in pieces, so they are collected until the prefix is complete. The
    // loop also ends when 30 seconds pass without output or the program exits, and the check below
    // then fails.
    while (!errors.contains("EtiqorR:") && process.waitForReadyRead(30000)) {
        errors += process.readAllStandardError();
    }
    EXPECT_TRUE(errors.contains("EtiqorR:")) << errors.toStdString();
    EXPECT_FALSE(process.waitForFinished(500)); // still showing its error box
    // Nobody is there to close the error box, so the program is killed and then waited for, before
    // the QProcess object goes away.
    process.kill();
    process.waitForFinished();
}

} // namespace
