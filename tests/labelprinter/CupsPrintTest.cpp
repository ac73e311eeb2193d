// The real print path: EtiqorR finds the LabelWriter queue of a private cupsd, prints, and the DYMO driver's
// output is read back into the label it would print.
#include "DymoRaster.h"
#include "LabelTestTools.h"
#include "PrivateCups.h"

#include <QFile>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(CupsPrint, TheLabelWriterQueuePrintsA26By24MmLabelThatScans) {
    TPrivateCups cups;
    if (!cups.Problem().isEmpty()) {
        GTEST_SKIP() << "no private cupsd: " << cups.Problem().toStdString();
    }
    TLabelSandbox sandbox;
    ASSERT_TRUE(sandbox.IsValid());
    sandbox.WriteFile(QStringLiteral("Etiqor.ini"),
                      ToWindows1251(QStringLiteral("[DATA]\r\nPROD=Поверено\r\nRES=Годен\r\n")));
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("CUPS_SERVER"), cups.Socket());

    const auto run = sandbox.Run({QStringLiteral("SN=18-00123")}, QString(), environment);
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    ASSERT_TRUE(cups.WaitUntilIdle(60)) << "job still pending; see " << cups.ErrorLog().toStdString();

    QFile device(cups.DeviceFile());
    ASSERT_TRUE(device.open(QIODevice::ReadOnly)) << "no printer data; see " << cups.ErrorLog().toStdString();
    const TLabelWriterPage page = ReadLabelWriterStream(device.readAll());
    ASSERT_TRUE(page.problem.isEmpty()) << page.problem.toStdString();

    // 24 mm of label length and at most 26 mm across the head, at the LabelWriter's 300 dpi.
    const int lengthDots = static_cast<int>(std::lround(24.0 * 300 / 25.4));
    EXPECT_NEAR(page.labelLengthLines, lengthDots, 1);
    EXPECT_NEAR(page.lines, lengthDots, 1);
    EXPECT_LE(page.widestLineDots, static_cast<int>(std::ceil(26.0 * 300 / 25.4)) + 8);
    EXPECT_GE(page.formFeeds, 1);

    const QString picture = sandbox.Path(QStringLiteral("printed.png"));
    ASSERT_TRUE(page.picture.save(picture));
    const TToolResult scan = DecodeBarcodes(picture);
    EXPECT_EQ(scan.exitCode, 0);
    EXPECT_EQ(scan.output.trimmed(), QStringLiteral("1800123"));

    const auto bars = FindBars(page.picture, static_cast<int>(std::lround(15.0 * 300 / 25.4)),
                               static_cast<int>(std::lround(20.0 * 300 / 25.4)));
    ASSERT_TRUE(bars.has_value());
    EXPECT_EQ(bars->moduleDots, 2);
    EXPECT_TRUE(bars->runsAreWholeModules);
}

} // namespace
