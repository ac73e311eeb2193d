/*
 * Gives label tests a folder to run the program in and the means to read back what it drew. A
 * sandbox copies the built program, a test puts settings beside the copy, and Run starts it with
 * the output path in the environment. External tools, all started through RunTool, then turn the
 * PDF into an image, a decoded barcode or plain text. RasterisePdf has to come before a decode of
 * its image, because it writes the file that zbarimg opens. FindBars and IsBlank measure such
 * images with the same limit between dark and light.
 */
#include "tests/labelprinter/LabelTestTools.h"

#include "text/Windows1251.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <algorithm>

namespace {

// Grey 127 is dark and 128 is light, so a blurred edge pixel always falls on one side. The
// position must lie inside the page.
bool IsDark(const QImage& page, int x, int y) {
    return qGray(page.pixel(x, y)) < 128;
}

} // namespace

QByteArray ToWindows1251(const QString& text) {
    // QString hands out its UTF-16 units as ushort, which has the size of char16_t, hence the
    // cast. The view only borrows from text.
    const std::string bytes = Utf16ToCp1251(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())));
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

TLabelSandbox::TLabelSandbox() {
    // TERVIX_BIN_DIR must be a string literal, as it is joined to the file name at compile time.
    const QString built = QStringLiteral(TERVIX_BIN_DIR "/EtiqorR");
    // Each step runs only if the one before succeeded, so IsValid is true only for a folder with a
    // copy that can be started.
    m_ready = m_dir.isValid() && QFile::copy(built, Program()) &&
              QFile::setPermissions(Program(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TLabelSandbox::WriteFile(const QString& name, const QByteArray& bytes) const {
    QFile file(Path(name));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(bytes);
    }
}

TLabelSandbox::TRun TLabelSandbox::Run(const QStringList& arguments, const QString& output,
                                       const QProcessEnvironment& extra) const {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (output.isEmpty()) {
        // Removed rather than left alone, so that a value inherited from the caller's environment
        // does not reach the program.
        environment.remove(QStringLiteral("ETIQOR_OUTPUT"));
    } else {
        environment.insert(QStringLiteral("ETIQOR_OUTPUT"), output);
    }
    // Only what the test asks for: not hidden, no window log, unless it says so.
    environment.remove(QStringLiteral("ETIQOR_HIDDEN"));
    environment.remove(QStringLiteral("ETIQOR_WINDOW_LOG"));
    // Applied last, so a test can override any variable set or removed above.
    for (const QString& key : extra.keys()) {
        environment.insert(key, extra.value(key));
    }
    process.setProcessEnvironment(environment);
    // The working folder is not the program's: the settings must be found beside the executable.
    process.setWorkingDirectory(QDir::tempPath());
    process.start(Program(), arguments);
    TRun run;
    run.finished = process.waitForFinished(30000);
    if (!run.finished) {
        // The second wait lets the killed process end before its state and output are read.
        process.kill();
        process.waitForFinished();
    }
    // A run that crashed or was killed counts as -1, which keeps it apart from a normal exit with
    // 0.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.standardError = QString::fromLocal8Bit(process.readAllStandardError());
    run.standardOutput = QString::fromLocal8Bit(process.readAllStandardOutput());
    return run;
}

TToolResult RunTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    TToolResult result;
    // A tool that cannot be started, crashes or runs past 60 seconds leaves the default result, -1
    // and no text. That differs from the 4 with which zbarimg reports that it found nothing.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.exitCode = process.exitCode();
    result.output = QString::fromUtf8(process.readAllStandardOutput());
    return result;
}

QImage RasterisePdf(const QString& pdfPath) {
    // With -singlefile pdftoppm adds only the extension and no page number: label.pdf becomes
    // label.pdf.raster.png, the name the tests hand to DecodeBarcodes.
    const QString stem = pdfPath + QStringLiteral(".raster");
    const TToolResult run =
        RunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-gray"),
                                             QStringLiteral("-png"), QStringLiteral("-singlefile"), pdfPath, stem});
    if (run.exitCode != 0) {
        return {};
    }
    return QImage(stem + QStringLiteral(".png"));
}

TToolResult DecodeBarcodes(const QString& imagePath) {
    return RunTool(QStringLiteral("zbarimg"),
                   {QStringLiteral("--nodbus"), QStringLiteral("-q"), QStringLiteral("--raw"), imagePath});
}

QString PdfText(const QString& pdfPath) {
    // The dash sends the text to standard output, where RunTool collects it.
    return RunTool(QStringLiteral("pdftotext"), {pdfPath, QStringLiteral("-")}).output;
}

std::optional<TFoundBars> FindBars(const QImage& page, int bandLeft, int bandRight) {
    bandLeft = std::max(bandLeft, 0);
    bandRight = std::min(bandRight, page.width());
    // Rows that are dark all across the middle of the band carry a bar; bars span the band, text does not.
    const int probe = (bandLeft + bandRight) / 2;
    // Only the probe column is examined. Its first and last dark rows bound the code, so other
    // dark marks in that column would count as part of it.
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < page.height(); ++y) {
        if (IsDark(page, probe, y)) {
            top = top < 0 ? y : top;
            bottom = y + 1;
        }
    }
    if (top < 0) {
        return std::nullopt;
    }
    TFoundBars bars;
    bars.top = top;
    bars.bottom = bottom;
    bars.left = page.width();
    bars.right = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = bandLeft; x < bandRight; ++x) {
            if (IsDark(page, x, y)) {
                bars.left = std::min(bars.left, x);
                bars.right = std::max(bars.right, x + 1);
            }
        }
    }

    std::vector<std::pair<bool, int>> runs; // (dark, length) from the top down
    for (int y = top; y < bottom; ++y) {
        const bool dark = IsDark(page, probe, y);
        if (runs.empty() || runs.back().first != dark) {
            runs.emplace_back(dark, 0);
        }
        ++runs.back().second;
    }
    // The narrowest run is taken as one module: runs of 4, 2 and 6 dots give a module of 2 dots
    // and widths of 2, 1 and 3 modules. The list is never empty here, since the top row is dark.
    bars.moduleDots = std::min_element(runs.cbegin(), runs.cend(), [](const auto& a, const auto& b) {
                          return a.second < b.second;
                      })->second;
    bars.runsAreWholeModules =
        std::all_of(runs.cbegin(), runs.cend(), [&](const auto& run) { return run.second % bars.moduleDots == 0; });
    // The code reads upwards: the start character is at the bottom.
    for (auto run = runs.crbegin(); run != runs.crend(); ++run) {
        // The division drops any remainder, so the modules are exact only when runsAreWholeModules
        // is true.
        bars.modules.insert(bars.modules.end(), static_cast<std::size_t>(run->second / bars.moduleDots), run->first);
    }
    return bars;
}

bool IsBlank(const QImage& page, int top, int bottom, int left, int right) {
    // An area that reaches outside the page is not blank, and no pixel beyond the edge is read. An
    // empty area inside the page is blank.
    if (top < 0 || left < 0 || bottom > page.height() || right > page.width()) {
        return false;
    }
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            if (IsDark(page, x, y)) {
                return false;
            }
        }
    }
    return true;
}
