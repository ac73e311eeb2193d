// Firmware loading and comparison: the file dialog, the progress panel and the station's words
// around the firmware operations.

#include "console/ServiceDialogs.h"
#include "console/UMain.h"
#include "firmware/FirmwareCompare.h"
#include "firmware/FirmwareFile.h"
#include "firmware/FirmwareLoad.h"
#include "firmware/FirmwareTexts.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QProgressBar>

namespace {

// "description|pattern" as Qt writes a filter: "description (pattern)".
QString qtNameFilter(const char* filter) {
    const QStringList parts = QString::fromUtf8(filter).split(u'|');
    if (parts.size() < 2 || parts[0].contains(parts[1]))
        return parts[0];
    return parts[0] + QStringLiteral(" (") + parts[1] + u')';
}

} // namespace

uint32_t TMainOrvelForm::LoadFirmwareFile() {
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("OpenDialog1"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QString::fromUtf8(HexFileExtension));
    dialog.setNameFilter(qtNameFilter(HexFileFilter));
    dialog.setSizeGripEnabled(true);
    // The dialog's own folder is remembered; the working directory is never changed.
    if (!m_firmwareFolder.isEmpty())
        dialog.setDirectory(m_firmwareFolder);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    m_firmwareFolder = dialog.directory().absolutePath();
    if (!accepted || dialog.selectedFiles().isEmpty())
        return 0;
    const std::string fileName = QFile::encodeName(dialog.selectedFiles().constFirst()).toStdString();
    const TFirmwareFile file = ReadFirmwareFile(Firmware, fileName);
    if (!file.Usable()) {
        ShowErrorBox(this, QString::fromUtf8(FirmwareMessage(file.failure)) + u'\n' +
                               QString::fromStdString(FirmwareFileDetail(file)));
        return 0;
    }
    return file.length;
}

namespace {

// The panel shows from the first block to the last; the tick stays silent while it does.
TFirmwareProgress panelProgress(QWidget* panel, QProgressBar* bar) {
    TFirmwareProgress progress;
    progress.Begin = [panel, bar](uint32_t maximum) {
        bar->setRange(0, static_cast<int>(maximum));
        bar->setValue(0);
        panel->setVisible(true);
        // Once, so that the panel is drawn; nothing else runs until the transfer ends.
        QCoreApplication::processEvents();
    };
    progress.Advance = [bar](uint32_t position) {
        bar->setValue(static_cast<int>(position));
        bar->repaint();
    };
    progress.End = [panel] { panel->setVisible(false); };
    return progress;
}

} // namespace

void TMainOrvelForm::mProchaClick() {
    runFirmwareOperation(WriteFirmwareToStand);
}

void TMainOrvelForm::mCompareFileClick() {
    runFirmwareOperation(CompareFirmwareWithStand);
}

void TMainOrvelForm::runFirmwareOperation(TFirmwareResult (*operation)(COM&, const TFirmware&, uint32_t,
                                                                       const TFirmwareProgress&)) {
    // A transfer already running owns the line.
    if (!PanelProgress->isHidden())
        return;
    SetStatusText(2, QString());
    const uint32_t length = LoadFirmwareFile();
    if (length == 0)
        return;
    const TFirmwareResult result = operation(StandPort, Firmware, length, panelProgress(PanelProgress, ProgressBar1));
    if (Succeeded(result.outcome))
        SetStatusText(2, QString::fromUtf8(FirmwareMessage(result.outcome)));
    else
        ShowErrorBox(this,
                     QString::fromUtf8(FirmwareMessage(result.outcome)) + u'\n' +
                         QString::fromStdString(operation == WriteFirmwareToStand ? FirmwareLoadDetail(result)
                                                                                  : FirmwareCompareDetail(result)));
}
