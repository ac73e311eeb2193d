#pragma once

#include "console/UInpText.h"
#include "link/PortList.h"

#include <QString>

#include <string>
#include <vector>

class QComboBox;

// The "COM порт" question: the ports present, by name, above the edit box that takes a port typed
// by hand. Choosing a port from the list puts its own form ("COM5", a device path) into the box;
// the box's text is the answer either way.
class TFormPort : public TFormInpText {
public:
    explicit TFormPort(QWidget* owner);

    // One item per port; the item that opens currentDevice is shown chosen, the box left as it is.
    void SetPorts(const std::vector<TPortEntry>& ports, const std::string& deviceTemplate,
                  const std::string& currentDevice);

    QComboBox* ComboPorts = nullptr;
};

// True when the operator confirmed; only then `text` receives the box's text.
[[nodiscard]] bool InputPort(QWidget* owner, const std::vector<TPortEntry>& ports, const std::string& deviceTemplate,
                             const std::string& currentDevice, QString& text);

// The error box for a text that names no port: nothing is changed.
void ShowRefusedPortBox(QWidget* owner, const QString& typed);

// Port names and device paths between the core's bytes and the window's text: Windows-1251 on
// Windows like every other text of the core, the file system's own bytes on POSIX.
[[nodiscard]] QString PortQString(const std::string& bytes);
[[nodiscard]] std::string PortBytes(const QString& text);
