#pragma once

#include <string>
#include <string_view>

// What the server's refusals mean, in one place for the connection, the sender and whoever shows
// them: classified by the server's SQLSTATE, never by its words (which may be Russian).

// Why a connection or a statement failed, as far as the caller needs to choose its words.
enum class TPgProblem {
    None,
    Unreachable, // no server at that address, or the network is gone
    Settings,    // the connection string itself is wrong: trying again cannot help
    Starting,    // the server is starting up or shutting down (57P03)
    TooMany,     // too many connections (53300)
    Refused,     // wrong password or user (28P01, 28000), or no rights for this
    NoDatabase,  // no such database (3D000)
    Schema,      // the tables are missing or older than this program needs
    Statement,   // the server refused a statement
    Duplicate,   // a row with that key is already there
    Lost,        // the connection broke during work, or waiting was given up
    Answer,      // the server answered what no PostgreSQL sends (a count that is no number, ...)
    Unverified,  // a network server offered no TLS, or its certificate is not the line's for that name
};

// A problem for a failed connection, from the server's SQLSTATE when it answered.
[[nodiscard]] TPgProblem ConnectionProblem(const std::string& state, bool needsPassword);
// A problem for a statement the server refused on a connection that is still up.
[[nodiscard]] TPgProblem StatementProblem(const std::string& state);

// Why the server did not take rows it was sent, for the few words beside the backlog.
enum class TRowRefusal {
    NoRight,  // the user may not write the table (42501)
    ReadOnly, // a read-only server or transaction (25006)
    DiskFull, // the server's disk is full (53100)
    NoTable,  // a table or column is missing (42P01, 42703)
    Stopped,  // the server ended the connection or is going down (class 08, class 57)
    Other,    // any other SQLSTATE, or none given
};
[[nodiscard]] TRowRefusal RowRefusal(std::string_view state);
