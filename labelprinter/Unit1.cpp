/*
 * Prints one label from start to end behind a small window. The constructor takes the serial from
 * the arguments and builds the window with a row of dashes in it. FormCreate then collects the
 * three values, encodes the serial as a barcode, hands both to TLabelOutput and turns the result
 * into a queued close or an error message. SetHidden has to be called before FormCreate, because
 * ShowError reads that flag to decide on the box.
 */
#include "labelprinter/Unit1.h"

#include "labelprinter/CommandLine.h"
#include "labelprinter/LabelBarcode.h"
#include "labelprinter/LabelOutput.h"
#include "labelprinter/LabelValues.h"
#include "labelprinter/SystemSettingsFolder.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QLabel>
#include <QMessageBox>
#include <QMetaObject>

#include <cstdio>
#include <iostream>

TReportForm::TReportForm(const QString& settingsPath, const std::vector<std::string>& arguments, QString outputPath,
                         QWidget* parent)
    : QWidget(parent), m_settingsPath(settingsPath), m_serial(QString::fromLocal8Bit(SerialFromArguments(arguments))),
      m_outputPath(std::move(outputPath)), m_label1(new QLabel(QStringLiteral("-----"), this)) {
    setObjectName(QStringLiteral("ReportForm"));
    setWindowTitle(QStringLiteral("Печать этикетки"));
    setFont(QFont(QStringLiteral("MS Sans Serif")));
    setGeometry(227, 132, 336, 181);

    m_label1->setObjectName(QStringLiteral("Label1"));
    m_label1->setGeometry(20, 13, 228, 79);
    m_label1->setAlignment(Qt::AlignCenter);
    QFont labelFont(QStringLiteral("Arial"));
    labelFont.setPixelSize(44);
    m_label1->setFont(labelFont);
}

// Also puts the command line's serial in the window when SN is asked for; a serial from the
// settings file leaves the dashes there. It can be const because it changes the label, not the
// pointer to it.
QString TReportForm::Variable(const QString& name) const {
    const QString value = ResolveLabelVariable(name, m_serial, m_settingsPath);
    if (name == QLatin1String("SN") && !m_serial.isEmpty()) {
        m_label1->setText(m_serial);
    }
    return value;
}

bool TReportForm::FormCreate() {
    // Without its settings the label would carry the barcode alone: no label is better than that one.
    if (m_settingsPath.isEmpty()) {
        ShowError(QStringLiteral("Нет файла настроек Etiqor.ini: ни рядом с программой (%1), ни в %2.")
                      .arg(QDir::toNativeSeparators(QApplication::applicationDirPath()),
                           QDir::toNativeSeparators(SystemSettingsFolder())));
        return false;
    }
    TLabelContent content;
    content.serialText = Variable(QStringLiteral("SN"));
    content.prod = Variable(QStringLiteral("PROD"));
    content.res = Variable(QStringLiteral("RES"));
    // An empty serial is no error here: encoding is skipped and the label goes to the output
    // without a barcode.
    if (!content.serialText.isEmpty()) {
        TBarcodeRow bars = EncodeCode128(BarcodeDataFor(content.serialText));
        // An empty row is how the encoder reports failure, with the reason in bars.error.
        if (bars.modules.empty()) {
            ShowError(QStringLiteral("Штрихкод для «%1» не построен: %2.")
                          .arg(content.serialText, QString::fromStdString(bars.error)));
            return false;
        }
        content.modules = std::move(bars.modules);
    }

    const TLabelOutput output(m_outputPath);
    if (!output.DeviceName().isEmpty()) {
        setWindowTitle(output.DeviceName());
    }
    const TPrintResult result = output.Print(content);
    // A cut text only gives a warning; result.error alone decides whether the label counts as
    // printed.
    for (const QString& name : result.cutTexts) {
        const QString& text = name == QLatin1String("PROD") ? content.prod : content.res;
        Warn(
            QStringLiteral("%1 «%2» не помещается на этикетке даже шрифтом 5 пт и напечатан не весь.").arg(name, text));
    }
    switch (result.error) {
    case TOutputError::None:
        // The close is queued because main shows the window only after this method has returned; a
        // direct close would come before the window is there to be closed.
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        return true;
    case TOutputError::NoPrinter:
        ShowError(QStringLiteral("Нет принтера."));
        break;
    case TOutputError::UnsupportedOutput:
        ShowError(QStringLiteral("Файл «%1»: этикетку можно сохранить только в .pdf или .png.").arg(m_outputPath));
        break;
    case TOutputError::BarcodeTooLong:
        ShowError(QStringLiteral("Штрихкод «%1» не помещается на этикетке.").arg(content.serialText));
        break;
    case TOutputError::CannotStart:
    case TOutputError::CannotFinish:
        ShowError(QStringLiteral("Этикетка не напечатана на «%1».").arg(output.DeviceName()));
        break;
    }
    return false;
}

void TReportForm::Warn(const QString& message) {
    // Through std::cerr, which a Windows GUI program started without a standard error sends to its log.
    std::cerr << "EtiqorR: " << message.toLocal8Bit().constData() << std::endl;
}

void TReportForm::ShowError(const QString& message) {
    // Standard error is where the station reads why its label did not print.
    Warn(message);
    // The box blocks until it is answered, so the reason has to be on standard error before it
    // opens.
    if (!m_hidden)
        QMessageBox::critical(this, QApplication::applicationDisplayName(), message);
}
