#include "store/ServerRefusal.h"

namespace {

bool inClass(std::string_view state, std::string_view sqlClass) {
    return state.substr(0, 2) == sqlClass;
}

} // namespace

TPgProblem ConnectionProblem(const std::string& state, bool needsPassword) {
    if (state == "57P03")
        return TPgProblem::Starting;
    if (state == "53300" || state == "53000")
        return TPgProblem::TooMany;
    if (state == "3D000")
        return TPgProblem::NoDatabase;
    if (inClass(state, "28") || state == "42501" || needsPassword)
        return TPgProblem::Refused;
    // Any other answer of the server is a refusal too; no answer at all is no server.
    return state.empty() ? TPgProblem::Unreachable : TPgProblem::Refused;
}

TPgProblem StatementProblem(const std::string& state) {
    // 42P01: a table that does not exist; 42703: a column that does not.
    if (state == "42P01" || state == "42703")
        return TPgProblem::Schema;
    if (state == "23505")
        return TPgProblem::Duplicate;
    // Class 28 and 42501: the server no longer lets this user in or do this.
    if (inClass(state, "28") || state == "42501")
        return TPgProblem::Refused;
    return TPgProblem::Statement;
}

TRowRefusal RowRefusal(std::string_view state) {
    if (state == "42501")
        return TRowRefusal::NoRight;
    if (state == "25006")
        return TRowRefusal::ReadOnly;
    if (state == "53100")
        return TRowRefusal::DiskFull;
    if (state == "42P01" || state == "42703")
        return TRowRefusal::NoTable;
    if (inClass(state, "08") || inClass(state, "57"))
        return TRowRefusal::Stopped;
    return TRowRefusal::Other;
}
