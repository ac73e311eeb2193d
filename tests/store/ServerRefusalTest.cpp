// The server's refusals as the store classifies them, by SQLSTATE: the connection's problem, the
// statement's, and why rows were not taken. The same state must land in the same class wherever
// it is looked at.
#include "store/ServerRefusal.h"

#include <gtest/gtest.h>

TEST(ServerRefusal, ConnectionsAreClassifiedByTheirState) {
    // The password flag is needed because an empty state is ambiguous: with the flag it means
    // Refused, without it Unreachable.
    struct Case {
        const char* state;
        bool needsPassword;
        TPgProblem problem;
    };
    // A state that is unknown or cut short, such as "XX000" or "2", still shows that a server
    // answered, so it gives Refused and not Unreachable.
    const Case cases[] = {
        {"57P03", false, TPgProblem::Starting}, {"53300", false, TPgProblem::TooMany},
        {"53000", false, TPgProblem::TooMany},  {"3D000", false, TPgProblem::NoDatabase},
        {"28P01", false, TPgProblem::Refused},  {"28000", false, TPgProblem::Refused},
        {"42501", false, TPgProblem::Refused},  {"", true, TPgProblem::Refused},
        {"XX000", false, TPgProblem::Refused},  {"", false, TPgProblem::Unreachable},
        {"2", false, TPgProblem::Refused},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConnectionProblem(c.state, c.needsPassword), c.problem)
            << "'" << c.state << "' needs password " << c.needsPassword;
}

TEST(ServerRefusal, StatementsAreClassifiedByTheirState) {
    // Statement is the fallback, for an empty state too. A read-only server (25006) and a full
    // disk (53100) end there, and `RowRefusal` is what tells them apart.
    const std::pair<const char*, TPgProblem> cases[] = {
        {"42P01", TPgProblem::Schema},    {"42703", TPgProblem::Schema},    {"23505", TPgProblem::Duplicate},
        {"28P01", TPgProblem::Refused},   {"42501", TPgProblem::Refused},   {"25006", TPgProblem::Statement},
        {"53100", TPgProblem::Statement}, {"22P02", TPgProblem::Statement}, {"", TPgProblem::Statement},
    };
    for (const auto& [state, problem] : cases)
        EXPECT_EQ(StatementProblem(state), problem) << "'" << state << "'";
}

TEST(ServerRefusal, RowsRefusedSayWhy) {
    // A duplicate key (23505) has no reason of its own here, though `StatementProblem` names it.
    // "0" and the empty text check that a state too short to hold a class gives Other.
    const std::pair<const char*, TRowRefusal> cases[] = {
        {"42501", TRowRefusal::NoRight}, {"25006", TRowRefusal::ReadOnly}, {"53100", TRowRefusal::DiskFull},
        {"42P01", TRowRefusal::NoTable}, {"42703", TRowRefusal::NoTable},  {"08006", TRowRefusal::Stopped},
        {"57P01", TRowRefusal::Stopped}, {"57014", TRowRefusal::Stopped},  {"23505", TRowRefusal::Other},
        {"0", TRowRefusal::Other},       {"", TRowRefusal::Other},
    };
    for (const auto& [state, refusal] : cases)
        EXPECT_EQ(RowRefusal(state), refusal) << "'" << state << "'";
}
