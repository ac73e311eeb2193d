// The program as the station and an operator run it: exit codes, reasons on standard error, which windows
// it shows, its own command line and Qt's options, the encodings of Etiqor.ini, texts fitted to the label.
#include "tests/labelprinter/LabelTestTools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStringEncoder>

#include <gtest/gtest.h>

namespace {

const QString Settings = QStringLiteral("[DATA]\r\nPROD=Май 18\r\nRES=Годен\r\n");

// A run whose windows are written to a log and closed at once, as an operator would close them.
struct TLoggedRun {
    TLabelSandbox::TRun run;
    QStringList windows; // "box ..." and "window ..." lines, in the order shown
};

TLoggedRun RunLogged(const TLabelSandbox& sandbox, const QStringList& arguments, const QString& output,
                     const QProcessEnvironment& extra = {}) {
    QProcessEnvironment environment = extra;
    environment.insert(QStringLiteral("ETIQOR_WINDOW_LOG"), sandbox.Path(QStringLiteral("windows.log")));
    QFile::remove(sandbox.Path(QStringLiteral("windows.log")));
    TLoggedRun logged;
    logged.run = sandbox.Run(arguments, output, environment);
    QFile log(sandbox.Path(QStringLiteral("windows.log")));
    if (log.open(QIODevice::ReadOnly)) {
        logged.windows = QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    return logged;
}

QProcessEnvironment Hidden(QProcessEnvironment environment = {}) {
    environment.insert(QStringLiteral("ETIQOR_HIDDEN"), QStringLiteral("1"));
    return environment;
}

// No print system answers on this socket: no printer at all.
QProcessEnvironment NoPrinter() {
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("CUPS_SERVER"), QStringLiteral("/nonexistent/cups.sock"));
    return environment;
}

struct TFailureCase {
    const char* name;
    const char* output; // relative to the sandbox; a folder of that name is made first; "" the printer
    bool hidden;        // started as the station starts it
    const char* reason; // on standard error and, by hand, in the error box
};

class Failure : public ::testing::TestWithParam<TFailureCase> {};

TEST_P(Failure, TheReasonGoesToStderrAndByHandToTheBoxAndTheExitCodeIsOne) {
    const TFailureCase& c = GetParam();
    TLabelSandbox sandbox;
    ASSERT_TRUE(sandbox.IsValid());
    sandbox.WriteFile(QStringLiteral("Etiqor.ini"), ToWindows1251(Settings));
    QString output;
    if (*c.output != '\0') {
        // A folder where the file should go: unwritable even for root.
        output = sandbox.Path(QString::fromLatin1(c.output));
        ASSERT_TRUE(QDir().mkpath(output));
    }
    const QProcessEnvironment environment = c.hidden ? Hidden(NoPrinter()) : NoPrinter();
    const TLoggedRun logged = RunLogged(sandbox, {QStringLiteral("SN=18-00123")}, output, environment);

    ASSERT_TRUE(logged.run.finished) << "still waiting: " << logged.windows.join(u'\n').toStdString();
    EXPECT_EQ(logged.run.exitCode, 1);
    const QString reason = QString::fromUtf8(c.reason).replace(QStringLiteral("%1"), output);
    EXPECT_TRUE(logged.run.standardError.contains(QStringLiteral("EtiqorR: ") + reason))
        << logged.run.standardError.toStdString();
    // By hand the box shows the reason, and the window opens once the box is closed and stays until the
    // operator closes it, its caption the device it tried (the design caption when there was none); started
    // as the station starts it, nothing is shown at all: the station shows the reason.
    QStringList expected;
    if (!c.hidden) {
        expected << QStringLiteral("box \"Отчет о поверке\" \"%1\" [OK]").arg(reason)
                 << QStringLiteral("window ReportForm \"%1\"").arg(output.isEmpty() ? "Печать этикетки" : output);
    }
    EXPECT_EQ(logged.windows, expected);
}

INSTANTIATE_TEST_SUITE_P(
    NoPrinterOrUnwritableOutput, Failure,
    ::testing::Values(TFailureCase{"NoPrinterHidden", "", true, "Нет принтера."},
                      TFailureCase{"NoPrinterByHand", "", false, "Нет принтера."},
                      TFailureCase{"UnwritablePdfHidden", "label.pdf", true, "Этикетка не напечатана на «%1»."},
                      TFailureCase{"UnwritablePdfByHand", "label.pdf", false, "Этикетка не напечатана на «%1»."},
                      TFailureCase{"UnwritablePngHidden", "label.png", true, "Этикетка не напечатана на «%1»."}),
    [](const ::testing::TestParamInfo<TFailureCase>& param) { return std::string(param.param.name); });

TEST(Success, HiddenShowsNoWindowAtAllByHandTheWindowCloses) {
    TLabelSandbox sandbox;
    ASSERT_TRUE(sandbox.IsValid());
    sandbox.WriteFile(QStringLiteral("Etiqor.ini"), ToWindows1251(Settings));
    const QString pdf = sandbox.Path(QStringLiteral("label.pdf"));
    for (const bool hidden : {true, false}) {
        SCOPED_TRACE(hidden ? "hidden" : "by hand");
        QFile::remove(pdf);
        const TLoggedRun logged =
            RunLogged(sandbox, {QStringLiteral("SN=18-00123")}, pdf, hidden ? Hidden() : QProcessEnvironment());
        ASSERT_TRUE(logged.run.finished);
        EXPECT_EQ(logged.run.exitCode, 0) << logged.run.standardError.toStdString();
        EXPECT_FALSE(logged.run.standardError.contains(QStringLiteral("EtiqorR:")));
        EXPECT_EQ(logged.windows,
                  hidden ? QStringList() : QStringList{QStringLiteral("window ReportForm \"%1\"").arg(pdf)});
        ASSERT_FALSE(RasterisePdf(pdf).isNull());
        EXPECT_EQ(DecodeBarcodes(pdf + QStringLiteral(".raster.png")).output.trimmed(), QStringLiteral("1800123"));
    }
}

TEST(Help, PrintsTheUsageAndNoLabel) {
    TLabelSandbox sandbox;
    ASSERT_TRUE(sandbox.IsValid());
    sandbox.WriteFile(QStringLiteral("Etiqor.ini"), ToWindows1251(Settings));
    const QString pdf = sandbox.Path(QStringLiteral("label.pdf"));
    for (const QStringList& arguments : {QStringList{"--help"}, QStringList{"-h"}, QStringList{"-h", "SN=18-00123"}}) {
        const TLoggedRun logged = RunLogged(sandbox, arguments, pdf);
        ASSERT_TRUE(logged.run.finished);
        EXPECT_EQ(logged.run.exitCode, 0);
        EXPECT_TRUE(logged.run.standardOutput.startsWith(QStringLiteral("usage: EtiqorR [SN=<serial>]")))
            << logged.run.standardOutput.toStdString();
        EXPECT_TRUE(logged.windows.isEmpty());
        EXPECT_FALSE(QFile::exists(pdf));
    }
    // Anywhere but first it is one more ignored argument.
    const TLoggedRun printed = RunLogged(sandbox, {"SN=18-00123", "--help"}, pdf, Hidden());
    EXPECT_EQ(printed.run.exitCode, 0);
    EXPECT_TRUE(printed.run.standardOutput.isEmpty());
    EXPECT_TRUE(QFile::exists(pdf));
}

// Qt's options on the command line are nothing but arguments: none reaches Qt, which would take the
// value after it away from the label (the last SN= wins) or fail on it.
TEST(QtOptions, AreIgnoredLikeEveryOtherArgument) {
    TLabelSandbox sandbox;
    ASSERT_TRUE(sandbox.IsValid());
    sandbox.WriteFile(QStringLiteral("Etiqor.ini"), ToWindows1251(Settings));
    const QString pdf = sandbox.Path(QStringLiteral("label.pdf"));
    const struct {
        QStringList arguments;
        const char* barcode;
    } cases[] = {
        {{"SN=18-00123", "-platform", "SN=07-00005"}, "0700005"},
        {{"SN=18-00123", "-platform", "nosuchplugin"}, "1800123"},
        {{"SN=18-00123", "-platformpluginpath", "SN=07-00005"}, "0700005"},
        {{"SN=18-00123", "-style", "SN=07-00005"}, "0700005"},
        {{"SN=18-00123", "-stylesheet", "SN=07-00005"}, "0700005"},
        {{"SN=18-00123", "-qwindowtitle", "SN=07-00005"}, "0700005"},
        {{"SN=18-00123", "-platform=nosuchplugin"}, "1800123"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        QFile::remove(pdf);
        const TLoggedRun logged = RunLogged(sandbox, c.arguments, pdf, Hidden());
        ASSERT_TRUE(logged.run.finished);
        EXPECT_EQ(logged.run.exitCode, 0) << logged.run.standardError.toStdString();
        ASSERT_FALSE(RasterisePdf(pdf).isNull());
        EXPECT_EQ(DecodeBarcodes(pdf + QStringLiteral(".raster.png")).output.trimmed().toStdString(), c.barcode);
    }
}

QByteArray Utf16(const QString& text, QStringConverter::Encoding encoding) {
    QStringEncoder encoder(encoding, QStringConverter::Flag::WriteBom);
    return encoder(text);
}

// Etiqor.ini as operators' editors save it; the label's texts read back from the rendered label.
TEST(SettingsEncodings, EveryFormReadsAsItsTextOnTheLabel) {
    const QString lines = QStringLiteral("[DATA]\r\nPROD=Май 18\r\nRES=Годен\r\n");
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"Windows-1251", ToWindows1251(lines)},
        {"UTF-8", lines.toUtf8()},
        {"UTF-8 with its mark", QByteArray("\xEF\xBB\xBF") + lines.toUtf8()},
        {"UTF-16 LE with its mark", Utf16(lines, QStringConverter::Utf16LE)},
        {"UTF-16 BE with its mark", Utf16(lines, QStringConverter::Utf16BE)},
        {"blanks inside the brackets", ToWindows1251(QStringLiteral("[ DATA ]\r\nPROD=Май 18\r\nRES=Годен\r\n"))},
        {"lone CR", ToWindows1251(QStringLiteral("[DATA]\rPROD=Май 18\rRES=Годен\r"))},
        {"lone CR, UTF-16", Utf16(QStringLiteral("[DATA ]\rPROD=Май 18\rRES=Годен"), QStringConverter::Utf16LE)},
    };
    TLabelSandbox sandbox;
    ASSERT_TRUE(sandbox.IsValid());
    const QString pdf = sandbox.Path(QStringLiteral("label.pdf"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(pdf);
        sandbox.WriteFile(QStringLiteral("Etiqor.ini"), c.bytes);
        const auto run = sandbox.Run({QStringLiteral("SN=18-00123")}, pdf, Hidden());
        ASSERT_TRUE(run.finished);
        ASSERT_EQ(run.exitCode, 0) << run.standardError.toStdString();
        const QString text = PdfText(pdf);
        EXPECT_TRUE(text.contains(QStringLiteral("Май 18"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Годен"))) << text.toStdString();
    }
}

struct TWordBox {
    QString word;
    double xMin, yMin, xMax, yMax;
};

// The words of a one-page PDF with their boxes in points, as `pdftotext -bbox` reads them.
std::vector<TWordBox> PdfWords(const QString& pdfPath, double* pageWidth, double* pageHeight) {
    const QString html =
        RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdfPath, QStringLiteral("-")}).output;
    const QRegularExpression page(QString::fromLatin1(R"re(<page width="([\d.]+)" height="([\d.]+)">)re"));
    const QRegularExpressionMatch pageMatch = page.match(html);
    if (pageMatch.hasMatch()) {
        *pageWidth = pageMatch.captured(1).toDouble();
        *pageHeight = pageMatch.captured(2).toDouble();
    }
    const QRegularExpression word(QString::fromLatin1(
        R"re(<word xMin="([\d.-]+)" yMin="([\d.-]+)" xMax="([\d.-]+)" yMax="([\d.-]+)">([^<]*)</word>)re"));
    std::vector<TWordBox> words;
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        words.push_back({m.captured(5), m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                         m.captured(4).toDouble()});
    }
    return words;
}

struct TFitCase {
    const char* name;
    QString prod;
    QString res;
    bool shrunk; // the longer text is drawn smaller than 12 pt
    bool cut;    // not even 5 pt holds it: a warning, and its end is lost
};

class TextFit : public ::testing::TestWithParam<TFitCase> {};

TEST_P(TextFit, EveryLetterLiesInsideTheLabel) {
    const TFitCase& c = GetParam();
    TLabelSandbox sandbox;
    ASSERT_TRUE(sandbox.IsValid());
    sandbox.WriteFile(QStringLiteral("Etiqor.ini"),
                      ToWindows1251(QStringLiteral("[DATA]\r\nPROD=%1\r\nRES=%2\r\n").arg(c.prod, c.res)));
    const QString pdf = sandbox.Path(QStringLiteral("label.pdf"));
    const auto run = sandbox.Run({QStringLiteral("SN=18-00123")}, pdf, Hidden());
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    EXPECT_EQ(run.standardError.contains(QStringLiteral("не помещается на этикетке")), c.cut)
        << run.standardError.toStdString();

    double width = 0;
    double height = 0;
    const std::vector<TWordBox> words = PdfWords(pdf, &width, &height);
    ASSERT_GT(width, 0.0);
    const auto inside = [&](const TWordBox& w) {
        return w.xMin >= 0.0 && w.xMax <= width && w.yMin >= 0.0 && w.yMax <= height;
    };
    const QStringList expected = (c.prod + u' ' + c.res).split(u' ', Qt::SkipEmptyParts);
    QStringList seen;
    double deepest = 0; // across the line: the font's size
    double shallowest = 1000;
    for (const TWordBox& w : words) {
        if (w.word == QStringLiteral("18-00123")) {
            continue;
        }
        // A cut text still carries its lost end, outside the label where the clip hides it.
        if (!c.cut) {
            EXPECT_TRUE(inside(w)) << w.word.toStdString() << " at " << w.xMin << "," << w.yMin << " - " << w.xMax
                                   << "," << w.yMax;
        }
        if (inside(w)) {
            seen << w.word;
        }
        deepest = std::max(deepest, w.xMax - w.xMin);
        shallowest = std::min(shallowest, w.xMax - w.xMin);
        // Whatever happens, the label's texts stay 5 pt at least (a line about 5.6 pt deep in these boxes).
        EXPECT_GE(w.xMax - w.xMin, 5 * 1.117 - 0.3) << w.word.toStdString();
    }
    if (c.cut) {
        EXPECT_TRUE(seen.contains(expected.first())) << "the beginning is kept: " << seen.join(u' ').toStdString();
    } else {
        EXPECT_EQ(seen.size(), expected.size()) << seen.join(u' ').toStdString();
        for (const QString& w : expected) {
            EXPECT_TRUE(seen.contains(w)) << w.toStdString() << " missing in: " << seen.join(u' ').toStdString();
        }
    }
    // A 12 pt line is about 13.4 pt deep in pdftotext's boxes; the other, short text keeps its 12 pt.
    EXPECT_NEAR(deepest, 12 * 1.117, 0.6);
    if (c.shrunk) {
        EXPECT_LT(shallowest, 12 * 1.117 - 0.6);
    } else {
        EXPECT_NEAR(shallowest, 12 * 1.117, 0.6);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TextFit,
    ::testing::Values(TFitCase{"ShortTextsKeepTwelvePoints", "Май 18", "Годен", false, false},
                      TFitCase{"LongProdIsMadeSmaller", "Изготовлено 12.2026", "Годен", true, false},
                      TFitCase{"LongResIsMadeSmaller", "Май 18", "Годен к эксплуатации", true, false},
                      TFitCase{"OneLongWordIsMadeSmaller", "Сертифицировано", "Годен", true, false},
                      TFitCase{"TooLongEvenAtFivePointsIsCut",
                               "Изготовлено и проверено на стенде ТЕРНА-ВК в декабре 2026 года", "Годен", true, true}),
    [](const ::testing::TestParamInfo<TFitCase>& param) { return std::string(param.param.name); });

// With no Etiqor.ini beside the program (nor in the PC's settings folder) no label with the barcode alone is
// printed: the program says so and fails.
TEST(Settings, NoneFoundIsAFailureThatSaysWhereItLooked) {
    if (QFile::exists(QStringLiteral("/etc/tervix/Etiqor.ini"))) {
        GTEST_SKIP() << "this PC has /etc/tervix/Etiqor.ini";
    }
    TLabelSandbox sandbox;
    ASSERT_TRUE(sandbox.IsValid());
    const QString pdf = sandbox.Path(QStringLiteral("label.pdf"));
    for (const bool hidden : {true, false}) {
        SCOPED_TRACE(hidden ? "hidden" : "by hand");
        const TLoggedRun logged =
            RunLogged(sandbox, {QStringLiteral("SN=18-00123")}, pdf, hidden ? Hidden() : QProcessEnvironment());
        ASSERT_TRUE(logged.run.finished);
        EXPECT_EQ(logged.run.exitCode, 1);
        const QString reason =
            QStringLiteral("Нет файла настроек Etiqor.ini: ни рядом с программой (%1), ни в /etc/tervix.")
                .arg(QFileInfo(sandbox.Program()).absolutePath());
        EXPECT_TRUE(logged.run.standardError.contains(QStringLiteral("EtiqorR: ") + reason))
            << logged.run.standardError.toStdString();
        EXPECT_FALSE(QFile::exists(pdf));
        EXPECT_EQ(logged.windows.isEmpty(), hidden);
    }
}

// Writing to a file needs no display: with none, the label is drawn offscreen and nothing is shown.
TEST(NoDisplay, AFileIsWrittenAndAFailureEndsTheProgram) {
    TLabelSandbox sandbox;
    ASSERT_TRUE(sandbox.IsValid());
    sandbox.WriteFile(QStringLiteral("Etiqor.ini"), ToWindows1251(Settings));
    const QString png = sandbox.Path(QStringLiteral("label.png"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "ETIQOR_HIDDEN", "ETIQOR_WINDOW_LOG"}) {
        environment.remove(QString::fromLatin1(name));
    }
    const auto run = [&](const QString& output, const QString& serial) {
        QProcess process;
        QProcessEnvironment e = environment;
        e.insert(QStringLiteral("ETIQOR_OUTPUT"), output);
        process.setProcessEnvironment(e);
        process.start(sandbox.Program(), {QStringLiteral("SN=") + serial});
        const bool finished = process.waitForFinished(30000);
        if (!finished) {
            process.kill();
            process.waitForFinished();
        }
        return std::pair{finished ? process.exitCode() : -1, QString::fromLocal8Bit(process.readAllStandardError())};
    };
    const auto [printed, printedErrors] = run(png, QStringLiteral("18-00123"));
    EXPECT_EQ(printed, 0) << printedErrors.toStdString();
    EXPECT_EQ(DecodeBarcodes(png).output.trimmed(), QStringLiteral("1800123"));
    // A failure shows no box nobody could close: it ends with its reason.
    const auto [failed, failedErrors] = run(png, QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
    EXPECT_EQ(failed, 1);
    EXPECT_TRUE(failedErrors.contains(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ"))) << failedErrors.toStdString();
}

} // namespace
