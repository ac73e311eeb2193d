// End to end: the real program renders the label to PDF, poppler rasterises it at the printer's 300 dpi and
// zbar reads the barcode back.
#include "labelprinter/LabelBarcode.h"
#include "tests/labelprinter/LabelTestTools.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr int Dpi = 300;
int Dots(double mm) {
    return static_cast<int>(std::lround(mm * Dpi / 25.4));
}
const int BarcodeTopDot = static_cast<int>(std::ceil(5.0 * Dpi / 25.4)); // 5.0 mm
const int LabelEndDot = static_cast<int>(std::floor(24.0 * Dpi / 25.4)); // 24 mm
const int LabelWidthDot = static_cast<int>(std::floor(26.0 * Dpi / 25.4));

QByteArray SettingsWith(const QString& serial) {
    return ToWindows1251(QStringLiteral("[DATA]\r\nPROD=Май 18\r\nRES=Годен\r\nSN=%1\r\n").arg(serial));
}

struct TSerialCase {
    const char* argument; // the serial on the command line
    const char* barcode;  // what a scanner must read
    int symbolModules;    // Code 128 modules of the bars
    int moduleDots;       // at 300 dpi
};

class SerialLabel : public ::testing::TestWithParam<TSerialCase> {};

TEST_P(SerialLabel, ScansAsItsDigitsInsideTheLabel) {
    const TSerialCase& c = GetParam();
    TLabelSandbox sandbox;
    ASSERT_TRUE(sandbox.IsValid());
    sandbox.WriteFile(QStringLiteral("Etiqor.ini"), SettingsWith(QStringLiteral("11-11111")));
    const QString pdf = sandbox.Path(QStringLiteral("label.pdf"));

    const auto run = sandbox.Run({QStringLiteral("SN=") + QString::fromUtf8(c.argument)}, pdf);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();

    const QImage page = RasterisePdf(pdf);
    ASSERT_FALSE(page.isNull());
    // 26 x 24 mm, as Qt writes it in whole points (74 x 68 pt).
    EXPECT_NEAR(page.width(), Dots(26.0), 2);
    EXPECT_NEAR(page.height(), Dots(24.0), 2);

    const TToolResult scan = DecodeBarcodes(pdf + QStringLiteral(".raster.png"));
    EXPECT_EQ(scan.exitCode, 0);
    EXPECT_EQ(scan.output.trimmed().toStdString(), c.barcode);

    const auto bars = FindBars(page, Dots(15.0), Dots(20.0));
    ASSERT_TRUE(bars.has_value());
    EXPECT_TRUE(bars->runsAreWholeModules);
    EXPECT_EQ(bars->moduleDots, c.moduleDots);
    EXPECT_EQ(bars->bottom - bars->top, c.symbolModules * c.moduleDots);
    EXPECT_EQ(bars->modules, EncodeCode128(c.barcode).modules);

    // Quiet zones of ten modules, blank, between 5.0 mm and the label's end; bars inside the page's width.
    const int quiet = 10 * bars->moduleDots;
    EXPECT_GE(bars->top - quiet, BarcodeTopDot);
    EXPECT_LE(bars->bottom + quiet, LabelEndDot);
    EXPECT_TRUE(IsBlank(page, bars->top - quiet, bars->top, bars->left, bars->right));
    EXPECT_TRUE(IsBlank(page, bars->bottom, bars->bottom + quiet, bars->left, bars->right));
    EXPECT_GE(bars->left, Dots(15.0));
    EXPECT_LE(bars->right, LabelWidthDot);

    // The human-readable line shows the serial as it was given, dash and all.
    EXPECT_TRUE(PdfText(pdf).contains(QString::fromUtf8(c.argument)));
}

// A short code keeps the largest module not above 1/96 inch, 3 dots at 300 dpi.
// A seven-digit serial is Start C, three pairs, Code B, the last digit, check and stop: 90 modules. With
// 20 modules of quiet zones that needs 330 dots at 3 dots a module, more than the 223 dots from 5.0 mm to
// the end of the label, so the module is 2 dots.
INSTANTIATE_TEST_SUITE_P(Serials, SerialLabel,
                         ::testing::Values(TSerialCase{"18-00123", "1800123", 90, 2},
                                           TSerialCase{"07-00005", "0700005", 90, 2},
                                           TSerialCase{"18-65535", "1865535", 90, 2},
                                           TSerialCase{"99-99999", "9999999", 90, 2}, TSerialCase{"abc", "abc", 68, 2},
                                           TSerialCase{"1-2", "12", 46, 3}),
                         [](const ::testing::TestParamInfo<TSerialCase>& param) {
                             std::string name = param.param.barcode;
                             return "Bars" + name;
                         });

TEST(EmptySerial, PrintsTheTextsWithoutBars) {
    TLabelSandbox sandbox;
    ASSERT_TRUE(sandbox.IsValid());
    sandbox.WriteFile(QStringLiteral("Etiqor.ini"),
                      ToWindows1251(QStringLiteral("[DATA]\r\nPROD=Май 18\r\nRES=Годен\r\n")));
    const QString pdf = sandbox.Path(QStringLiteral("label.pdf"));

    const auto run = sandbox.Run({QStringLiteral("SN=")}, pdf);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    const QImage page = RasterisePdf(pdf);
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(DecodeBarcodes(pdf + QStringLiteral(".raster.png")).exitCode, 4); // zbarimg: nothing found
    EXPECT_FALSE(FindBars(page, Dots(15.0), Dots(20.0)).has_value());
    const QString text = PdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Май 18")));
    EXPECT_TRUE(text.contains(QStringLiteral("Годен")));
}

// Which serial and texts a command line and a settings file give, read back from the rendered label.
struct TValueCase {
    const char* name;
    QStringList arguments;
    std::optional<QString> settings; // Etiqor.ini as UTF-8 text, written as Windows-1251; none: no file
    const char* barcode;             // "" when no barcode may be found
    QStringList texts;               // must all be on the label
    QStringList absent;              // must not be
};

class LabelValues : public ::testing::TestWithParam<TValueCase> {};

TEST_P(LabelValues, ComeFromTheCommandLineAndEtiqorIni) {
    const TValueCase& c = GetParam();
    TLabelSandbox sandbox;
    ASSERT_TRUE(sandbox.IsValid());
    if (c.settings) {
        sandbox.WriteFile(QStringLiteral("Etiqor.ini"), ToWindows1251(*c.settings));
    }
    // Neither a file named after this program nor one in the working folder is the settings file.
    sandbox.WriteFile(QStringLiteral("EtiqorR.ini"),
                      ToWindows1251(QStringLiteral("[DATA]\r\nPROD=Чужой\r\nRES=Чужой\r\nSN=55-55555\r\n")));
    const QString pdf = sandbox.Path(QStringLiteral("label.pdf"));

    const auto run = sandbox.Run(c.arguments, pdf);
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    ASSERT_FALSE(RasterisePdf(pdf).isNull());
    const TToolResult scan = DecodeBarcodes(pdf + QStringLiteral(".raster.png"));
    if (QByteArray(c.barcode).isEmpty()) {
        EXPECT_EQ(scan.exitCode, 4) << scan.output.toStdString();
    } else {
        EXPECT_EQ(scan.output.trimmed().toStdString(), c.barcode);
    }
    const QString text = PdfText(pdf);
    for (const QString& expected : c.texts) {
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << " missing in: " << text.toStdString();
    }
    for (const QString& unexpected : c.absent) {
        EXPECT_FALSE(text.contains(unexpected)) << unexpected.toStdString() << " found in: " << text.toStdString();
    }
    EXPECT_FALSE(text.contains(QStringLiteral("Чужой")));
}

const QString FullSettings = QStringLiteral("[DATA]\r\nPROD=Май 18\r\nRES=Годен\r\nSN=07-00005\r\n");

INSTANTIATE_TEST_SUITE_P(
    CommandLines, LabelValues,
    ::testing::Values(
        TValueCase{"LastSnWins", {"SN=1", "SN=2"}, FullSettings, "2", {"Май 18", "Годен"}, {"07-00005"}},
        TValueCase{"LowerCaseSnIgnored", {"sn=5"}, FullSettings, "0700005", {"07-00005", "Май 18", "Годен"}, {}},
        TValueCase{"OtherArgumentsIgnored", {"X=1", "SN=18-00123", "-p"}, FullSettings, "1800123", {"18-00123"}, {}},
        TValueCase{"NoDataSectionEmptyTexts",
                   {},
                   QStringLiteral("[SETUP]\r\nPROD=Май 18\r\nRES=Годен\r\nSN=07-00005\r\n"),
                   "",
                   {},
                   {"Май 18", "Годен", "07-00005"}},
        TValueCase{"WindowsLookupRules",
                   {},
                   QStringLiteral("; label texts\r\n[data]\r\n  prod = \"Май 18\"  \r\nRes=Годен\r\nsn=18-65535\r\n"),
                   "1865535",
                   {"Май 18", "Годен", "18-65535"},
                   {"\""}}),
    [](const ::testing::TestParamInfo<TValueCase>& param) { return std::string(param.param.name); });

TEST(LabelPng, RendersTheSameLabelAsAnImage) {
    TLabelSandbox sandbox;
    ASSERT_TRUE(sandbox.IsValid());
    sandbox.WriteFile(QStringLiteral("Etiqor.ini"), SettingsWith(QStringLiteral("07-00005")));
    const QString png = sandbox.Path(QStringLiteral("label.png"));

    const auto run = sandbox.Run({QStringLiteral("SN=18-00123")}, png);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    const QImage page(png);
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(page.width(), Dots(26.0));
    EXPECT_EQ(page.height(), Dots(24.0));
    EXPECT_NEAR(page.dotsPerMeterX() * 0.0254, 300.0, 0.01);
    EXPECT_EQ(DecodeBarcodes(png).output.trimmed().toStdString(), "1800123");
    const auto bars = FindBars(page, Dots(15.0), Dots(20.0));
    ASSERT_TRUE(bars.has_value());
    EXPECT_EQ(bars->moduleDots, 2);
    EXPECT_EQ(bars->modules, EncodeCode128("1800123").modules);
}

// A text too long for one dot a module: the error goes to the error box, nothing is written and the
// window stays open until the operator closes it.
TEST(LabelError, LeavesTheWindowOpenAndWritesNothing) {
    TLabelSandbox sandbox;
    ASSERT_TRUE(sandbox.IsValid());
    sandbox.WriteFile(QStringLiteral("Etiqor.ini"), ToWindows1251(QStringLiteral("[DATA]\r\nPROD=Май 18\r\n")));
    const QString pdf = sandbox.Path(QStringLiteral("label.pdf"));
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("ETIQOR_OUTPUT"), pdf);
    process.setProcessEnvironment(environment);
    process.start(sandbox.Program(), {QStringLiteral("SN=ABCDEFGHIJKLMNOPQRSTUVWXYZ")});
    ASSERT_TRUE(process.waitForStarted());
    process.setReadChannel(QProcess::StandardError);
    QByteArray errors;
    while (!errors.contains("ABCDEFGHIJKLMNOPQRSTUVWXYZ") && process.waitForReadyRead(30000)) {
        errors += process.readAllStandardError();
    }
    EXPECT_TRUE(QString::fromLocal8Bit(errors).contains(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ")));
    EXPECT_FALSE(process.waitForFinished(500)); // still showing its error box
    EXPECT_EQ(process.state(), QProcess::Running);
    EXPECT_FALSE(QFile::exists(pdf));
    process.kill();
    process.waitForFinished();
}

} // namespace
