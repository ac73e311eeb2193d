// Saves the record sender's progress file named on the command line, as the sender does after
// every batch: the program that the flush probe watches.
#include "store/JournalFollower.h"

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    return SaveSendProgress(argv[1], TSendProgress{}) ? 0 : 1;
}
