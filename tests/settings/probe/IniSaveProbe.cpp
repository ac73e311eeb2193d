// Changes one key of the settings file named on the command line and saves it, as the station's
// close does: the program that the flush probe watches.
#include "settings/Fastini.h"

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    TFastIniFile ini(argv[1]);
    ini.WriteString("SETUP", "Num", "00018");
    return ini.Save() ? 0 : 1;
}
