#include "console/PortDialog.h"

#include "console/ServiceDialogs.h"
#include "link/PortChoice.h"
#include "link/PortSetting.h"
#include "qttext/Cp1251.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TFormPort::TFormPort(QWidget* owner) : TFormInpText(owner) {
    setObjectName(QStringLiteral("FormPort"));
    // The inherited question grows by one row: the list goes where the edit box was, the box below.
    constexpr int listRow = 50;
    setFixedSize(width(), height() + listRow);
    sPanel1->setGeometry(0, 0, width(), sPanel1->height() + listRow);
    sPanel2->move(0, sPanel1->height());
    ComboPorts = new QComboBox(sPanel1);
    ComboPorts->setObjectName(QStringLiteral("ComboPorts"));
    ComboPorts->setGeometry(Edit1->geometry());
    ComboPorts->setFont(Edit1->font());
    ComboPorts->setPlaceholderText(QStringLiteral("Порты не найдены: введите номер"));
    Edit1->move(Edit1->x(), Edit1->y() + listRow);
    setTabOrder(ComboPorts, Edit1);
    setTabOrder(Edit1, sBitBtn);
    // Chosen by the operator only: a port shown chosen at the start leaves the typed text alone.
    connect(ComboPorts, &QComboBox::activated, this, [this](int index) {
        Edit1->setText(ComboPorts->itemData(index).toString());
        Edit1->selectAll();
        Edit1->setFocus();
    });
}

void TFormPort::SetPorts(const std::vector<TPortEntry>& ports, const std::string& deviceTemplate,
                         const std::string& currentDevice) {
    ComboPorts->clear();
    for (const TPortEntry& port : ports) {
        ComboPorts->addItem(PortQString(port.name), PortQString(PortText(EntryChoice(port, deviceTemplate))));
        if (port.Opens(currentDevice))
            ComboPorts->setCurrentIndex(ComboPorts->count() - 1);
    }
    if (FindDevice(ports, currentDevice) == nullptr)
        ComboPorts->setCurrentIndex(-1);
}

bool InputPort(QWidget* owner, const std::vector<TPortEntry>& ports, const std::string& deviceTemplate,
               const std::string& currentDevice, QString& text) {
    auto* form = new TFormPort(owner);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->setWindowTitle(QStringLiteral("COM порт"));
    form->Label1->setText(QStringLiteral("Задайте номер порта 1..."));
    form->Label1->adjustSize();
    form->SetPorts(ports, deviceTemplate, currentDevice);
    form->Edit1->setText(text);
    form->Edit1->selectAll();
    form->Edit1->setFocus();
    return RunInputForm(*form, text);
}

void ShowRefusedPortBox(QWidget* owner, const QString& typed) {
    const QString forms = DevicePathsTyped ? QStringLiteral("номер (3 или COM3), путь к устройству (/dev/ttyUSB0)")
                                           : QStringLiteral("номер (3 или COM3)");
    ShowErrorBox(owner, QStringLiteral("COM порт: «%1» — не порт. Выберите порт из списка или введите его %2.\n"
                                       "Порт не изменён.")
                            .arg(typed.trimmed(), forms));
}

QString PortQString(const std::string& bytes) {
#ifdef _WIN32
    return FromCp1251(bytes);
#else
    return QString::fromLocal8Bit(bytes.data(), static_cast<qsizetype>(bytes.size()));
#endif
}

std::string PortBytes(const QString& text) {
#ifdef _WIN32
    return ToCp1251(text);
#else
    const QByteArray bytes = text.toLocal8Bit();
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
#endif
}
