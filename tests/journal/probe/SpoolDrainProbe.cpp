// Starts the journal named on the command line as the station does, which empties a spool an
// earlier run left, then writes the lines that follow it on the command line, if any: the program
// that the flush probe and the truncate fault are loaded into. Exit 0 when nothing waits and the
// spool took no error, 1 otherwise.
#include "journal/JournalWriter.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    TJournalWriter writer(argv[1]);
    writer.Retry();
    for (int i = 2; i < argc; ++i)
        writer.Write(argv[i]);
    std::printf("pending=%zu spoolError=%u\n", writer.Pending(), writer.SpoolError());
    return writer.Pending() == 0 && writer.SpoolError() == 0 ? 0 : 1;
}
