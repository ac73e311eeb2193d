#pragma once

#include <QByteArray>
#include <QImage>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>
#include <vector>

// Text as the station's Windows tools write it.
[[nodiscard]] QByteArray ToWindows1251(const QString& text);

// A folder holding a copy of EtiqorR, so that "beside the executable" is a folder the test owns.
class TLabelSandbox {
public:
    TLabelSandbox();

    [[nodiscard]] bool IsValid() const { return m_ready; }
    [[nodiscard]] QString Path(const QString& name) const { return m_dir.filePath(name); }
    void WriteFile(const QString& name, const QByteArray& bytes) const;

    struct TRun {
        bool finished = false;
        int exitCode = -1;
        QString standardError;
        QString standardOutput;
    };
    // Runs the copy with ETIQOR_OUTPUT = `output` and waits for it to end.
    [[nodiscard]] TRun Run(const QStringList& arguments, const QString& output,
                           const QProcessEnvironment& extra = {}) const;
    [[nodiscard]] QString Program() const { return Path(QStringLiteral("EtiqorR")); }

private:
    QTemporaryDir m_dir;
    bool m_ready = false;
};

struct TToolResult {
    int exitCode = -1;
    QString output;
};
[[nodiscard]] TToolResult RunTool(const QString& program, const QStringList& arguments);

// The page of a PDF as `pdftoppm -r 300` sees it, in grey.
[[nodiscard]] QImage RasterisePdf(const QString& pdfPath);
// What `zbarimg --nodbus -q --raw` reads in an image file; exit code 4 when it finds nothing.
[[nodiscard]] TToolResult DecodeBarcodes(const QString& imagePath);
// The text of a PDF as `pdftotext` extracts it.
[[nodiscard]] QString PdfText(const QString& pdfPath);

// The barcode as found in a 300 dpi raster of the label: bars run across the page and the code runs down it.
struct TFoundBars {
    int top = 0;    // first row of the bars
    int bottom = 0; // one past the last row of the bars
    int left = 0;   // first column any bar reaches
    int right = 0;  // one past the last column any bar reaches
    int moduleDots = 0;
    std::vector<bool> modules; // start character first, as the code is read upwards
    bool runsAreWholeModules = false;
};
// Looks for bars in the column band [bandLeft, bandRight); nullopt when there is none.
[[nodiscard]] std::optional<TFoundBars> FindBars(const QImage& page, int bandLeft, int bandRight);
// True when every pixel of rows [top, bottom) and columns [left, right) is light.
[[nodiscard]] bool IsBlank(const QImage& page, int top, int bottom, int left, int right);
