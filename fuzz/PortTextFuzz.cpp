// What an operator types into the port dialog, whatever it is: a text taken for a port names one
// that a COM number or a device path can hold, and the port read back from its own text is itself.
#include "fuzz/FuzzSupport.h"
#include "link/PortChoice.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = AsText(data, size);
    for (const bool paths : {true, false}) {
        const std::optional<TPortChoice> port = ParsePortText(text, paths);
        if (!port)
            continue;
        Require(port->portIndex >= 0, "a port index is never negative");
        Require(paths || !port->ByDevice(), "no device path where paths are not allowed");
        Require(ParsePortText(PortText(*port), paths) == port, "a port's own text names the port");
        const std::optional<int32_t> index = PortIndexUnderTemplate(text, "/dev/ttyS%d", 0);
        Require(!index || *index >= 0, "a device's number under a template is never negative");
    }
    return 0;
}
