// The main window's port: opening the one chosen, the "COM порт" dialog, and following the
// adapter to another port.

#include "console/UMain.h"

#include "console/PortDialog.h"

#include <QByteArray>

#include <algorithm>

void TMainOrvelForm::OpenStandPort(int32_t portIndex) {
    OpenStandPort(TPortChoice{portIndex, {}});
}

void TMainOrvelForm::OpenStandPort(const TPortChoice& port) {
    StandPort.Close();
    StandPort.portIndex = port.portIndex;
    StandPort.baudIndex = StationBaudIndex;
    StandPort.parity = 0;
    StandPort.stopBits = 0;
    StandPort.SetTimeout(StationTimeoutMs);
    if (OpenChoice(StandPort, port) &&
        std::find(m_portsOpened.begin(), m_portsOpened.end(), StandPort.DevicePath()) == m_portsOpened.end())
        m_portsOpened.push_back(StandPort.DevicePath());
    m_portSetting.port = port;
    m_station.PortChosen();
    showPortState();
}

void TMainOrvelForm::showPortState() {
    // A device template without a number names one device whatever the port's number is: that
    // device is what the operator has to find, not a COM number it does not use.
    const bool oneDevice = StandPort.DeviceTemplate().find("%d") == std::string::npos;
    const QString name = m_portSetting.port.ByDevice() ? PortQString(m_portSetting.port.device)
                         : oneDevice                   ? PortQString(StandPort.DeviceName(StandPort.portIndex))
                                                       : QStringLiteral("COM%1").arg(StandPort.portIndex + 1);
    QString text =
        name + QStringLiteral(": ") + (StandPort.IsOpen() ? QStringLiteral("OK") : QStringLiteral("Не открыт"));
    if (!m_portMoved.isEmpty())
        text += QStringLiteral(". ") + m_portMoved;
    SetStatusText(0, text);
}

std::vector<TPortEntry> TMainOrvelForm::PresentPorts() const {
    TPortListPlace place;
    // Tests and demos give a folder of their own devices (the system's /dev otherwise).
    const QByteArray devRoot = qgetenv("TERVIX_DEV_DIR");
    if (!devRoot.isEmpty())
        place.devRoot = devRoot.toStdString();
    // The port in use is offered even where no system list has it (a simulator's pseudo-terminal,
    // a port wine links to one).
    place.known = m_portsOpened;
    place.known.push_back(ChoiceDevice(StandPort, m_portSetting.port));
    return SystemPortList(place)->Ports();
}

void TMainOrvelForm::mCOMClick() {
    const std::vector<TPortEntry> ports = PresentPorts();
    QString text = m_portSetting.port.ByDevice() ? PortQString(m_portSetting.port.device)
                                                 : QString::number(StandPort.portIndex + 1);
    if (!InputPort(this, ports, StandPort.DeviceTemplate(), ChoiceDevice(StandPort, m_portSetting.port), text))
        return;
    const std::optional<TPortChoice> typed = ParsePortText(PortBytes(text));
    if (!typed) {
        ShowRefusedPortBox(this, text);
        return;
    }
    TPortChoice port = OnTemplate(*typed, StandPort.DeviceTemplate(), DeviceNumberBase);
    // "ComPort" keeps its number while the port is a device path.
    if (port.ByDevice())
        port.portIndex = StandPort.portIndex;
    m_portSetting = WithAdapterOf(port, ports, StandPort);
    m_portMoved.clear();
    OpenStandPort(port);
    // Another port may hold another stand: what was read from the old one is not shown for it.
    forgetStand();
}

bool TMainOrvelForm::followAdapter() {
    if (m_portSetting.adapter.empty())
        return false;
    const std::optional<TPortChoice> now = MovedAdapter(m_portSetting, PresentPorts(), StandPort);
    if (!now)
        return false;
    m_portMoved = QStringLiteral("Адаптер порта %1 теперь на %2")
                      .arg(PortQString(PortText(m_portSetting.port)), PortQString(PortText(*now)));
    OpenStandPort(*now);
    return true;
}
