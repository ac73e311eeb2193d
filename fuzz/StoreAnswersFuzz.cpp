// What a server of the line's record store answers, read by the store's own code: the queries of
// tervixctl (trace, summary), the schema's version and steps, the station's rows and their count,
// the zone offsets, and the shift report with its page. A server of the input's making speaks
// the real protocol to libpq over a Unix socket; nothing it says may crash the reader or put
// markup of its own into the page.
//
// The input's first byte chooses the reader. The rest are the server's answers to the statements
// in turn, each ended by a byte 0x1D: rows on lines, fields split by tabs, \N a NULL field. An
// answer whose first line is "!CODE message" is an error with that SQLSTATE; a first line
// "#TAG" is the command's tag (otherwise "SELECT n"). Statements beyond the answers get none of
// their rows, only their tag.
#include "fuzz/FuzzSupport.h"
#include "journal/JournalRecord.h"
#include "report/ReportHtml.h"
#include "report/StoreReport.h"
#include "report/WallTime.h"
#include "store/PgConnection.h"
#include "store/RecordStore.h"
#include "store/StoreQueries.h"
#include "store/StoreSchema.h"

#include <arpa/inet.h>
#include <cstring>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// What the server says to one statement. Rows may differ in width, since each is cut from its own
// line, and an empty tag means that one is built from the row count.
struct TAnswer {
    bool error = false;
    std::string state;
    std::string message;
    std::string tag;
    std::vector<std::vector<std::optional<std::string>>> rows;
};

// Cuts the input into answers. For example "#SELECT 5", a line end, "1", a tab, "\N", the byte
// 0x1D and "!42P01 gone" give two answers: one row holding "1" and a NULL under the tag "SELECT
// 5", then an error with state 42P01 and message "gone".
std::vector<TAnswer> answersOf(std::string_view text) {
    std::vector<TAnswer> answers;
    while (!text.empty()) {
        const size_t end = text.find('\x1d');
        std::string_view one = text.substr(0, end);
        // A closing 0x1D leaves nothing to cut, so it adds no answer, while two in a row enclose
        // an empty answer: success without rows.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        TAnswer a;
        bool first = true;
        while (!one.empty() || first) {
            const size_t lineEnd = one.find('\n');
            const std::string_view line = one.substr(0, lineEnd);
            one = lineEnd == std::string_view::npos ? std::string_view() : one.substr(lineEnd + 1);
            if (first && line.starts_with('!')) {
                a.error = true;
                a.state = std::string(line.substr(1, 5));
                a.message = std::string(line.size() > 7 ? line.substr(7) : std::string_view("refused"));
            } else if (first && line.starts_with('#')) {
                a.tag = std::string(line.substr(1));
            } else if (!line.empty() || lineEnd != std::string_view::npos) {
                // An empty line that has its line end becomes a row with one empty field. Marks
                // such as '!' and '#' are plain data from the second line on.
                std::vector<std::optional<std::string>> row;
                // Runs once more after a closing tab, so "a" followed by a tab gives two fields,
                // the second one empty.
                for (size_t at = 0;;) {
                    const size_t tab = line.find('\t', at);
                    const std::string_view field =
                        line.substr(at, tab == std::string_view::npos ? line.npos : tab - at);
                    row.push_back(field == "\\N" ? std::nullopt : std::optional<std::string>(field));
                    if (tab == std::string_view::npos)
                        break;
                    at = tab + 1;
                }
                a.rows.push_back(std::move(row));
            }
            first = false;
            if (lineEnd == std::string_view::npos)
                break;
        }
        answers.push_back(std::move(a));
    }
    return answers;
}

// One connection of the made-up server: the start-up, then an answer for every statement.
class TServerSide {
public:
    TServerSide(int fd, const std::vector<TAnswer>& answers) : m_fd(fd), m_answers(answers) {}

    // Answers messages until the client terminates, the connection fails or a read times out. A
    // simple query is handled whole in query(); in the extended protocol the answer is taken at
    // Describe and its rows go out at Execute, so current carries it from one message to the
    // other.
    void Serve() {
        if (!startUp())
            return;
        std::string body;
        bool skipping = false; // after an error of the extended protocol, until its Sync
        const TAnswer* current = nullptr;
        for (char type = 0; readMessage(type, body);) {
            // The protocol has the server discard everything after an error up to the Sync;
            // answering those messages would put the client out of step.
            if (skipping && type != 'S')
                continue;
            switch (type) {
            case 'Q':
                query(body);
                break;
            case 'P':
                send('1', {});
                break;
            case 'B':
                send('2', {});
                break;
            case 'D':
                // The pointer stays valid across messages, because next() returns an element of
                // the caller's vector or its own static empty answer.
                current = &next();
                if (current->error) {
                    sendError(*current);
                    skipping = true;
                } else if (current->rows.empty()) {
                    // NoData tells the client that no row description follows; Execute then sends
                    // just the tag.
                    send('n', {});
                } else {
                    sendRowDescription(*current);
                }
                break;
            case 'E':
                if (current != nullptr)
                    sendRowsAndTag(*current);
                break;
            case 'S':
                skipping = false;
                // Forgetting the answer here keeps a later Execute without its own Describe from
                // sending the same rows again.
                current = nullptr;
                ready();
                break;
            case 'X':
                return;
            default: // flush, copy data and the like
                break;
            }
        }
    }

private:
    // Simple and extended statements draw on the same cursor, so answers are used up strictly in
    // the order in which the statements ask for them.
    const TAnswer& next() {
        static const TAnswer none;
        return m_next < m_answers.size() ? m_answers[m_next++] : none;
    }

    // A stream socket may deliver a message in pieces, so this reads on until size bytes are
    // there. The five seconds apply to each piece, not to the whole, and a size of 0 succeeds at
    // once.
    bool readExactly(char* into, size_t size) {
        for (size_t got = 0; got < size;) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0)
                return false;
            const ssize_t n = ::read(m_fd, into + got, size - got);
            if (n <= 0)
                return false;
            got += static_cast<size_t>(n);
        }
        return true;
    }

    bool readLength(std::string& body) {
        uint32_t length = 0;
        if (!readExactly(reinterpret_cast<char*>(&length), 4))
            return false;
        length = ntohl(length);
        // The length counts its own four bytes, so anything below 4 would wrap in the subtraction
        // that follows; the upper bound of 64 MiB limits what resize may allocate.
        if (length < 4 || length > (1u << 26))
            return false;
        body.resize(length - 4);
        return readExactly(body.data(), body.size());
    }

    bool readMessage(char& type, std::string& body) { return readExactly(&type, 1) && readLength(body); }

    void write(const std::string& bytes) {
        for (size_t at = 0; at < bytes.size();) {
            // MSG_NOSIGNAL turns a write to a connection the client has closed into an error
            // return; without it SIGPIPE would end the whole fuzz process.
            const ssize_t n = ::send(m_fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            at += static_cast<size_t>(n);
        }
    }

    static void put32(std::string& out, uint32_t v) {
        v = htonl(v);
        out.append(reinterpret_cast<const char*>(&v), 4);
    }
    static void put16(std::string& out, uint16_t v) {
        v = htons(v);
        out.append(reinterpret_cast<const char*>(&v), 2);
    }

    void send(char type, const std::string& body) {
        std::string out(1, type);
        // The length includes itself but not the type byte: the one-byte body of ready() is sent
        // with length 5.
        put32(out, static_cast<uint32_t>(body.size() + 4));
        write(out + body);
    }

    void ready() { send('Z', "I"); }

    // The zero is appended as a char, because a string literal holding only a zero would append
    // nothing.
    void parameter(const char* name, const char* value) { send('S', std::string(name) + '\0' + value + '\0'); }

    bool startUp() {
        std::string body;
        // Start-up packets carry no type byte, hence readLength and not readMessage. After a
        // declined encryption request the client goes on over the same connection, so the loop
        // reads again.
        for (;;) {
            if (!readLength(body) || body.size() < 4)
                return false;
            uint32_t code = 0;
            std::memcpy(&code, body.data(), 4);
            code = ntohl(code);
            // SSL and GSS encryption requests are declined; the start-up packet follows.
            if (code == 80877103 || code == 80877104) {
                write("N");
                continue;
            }
            break;
        }
        // Authentication code 0 means accepted, so no password is asked for.
        std::string ok;
        put32(ok, 0);
        send('R', ok);
        parameter("server_version", "15.4");
        parameter("server_encoding", "UTF8");
        parameter("client_encoding", "UTF8");
        parameter("DateStyle", "ISO, MDY");
        parameter("integer_datetimes", "on");
        parameter("standard_conforming_strings", "on");
        std::string key;
        put32(key, 4242);
        put32(key, 7);
        send('K', key);
        ready();
        return true;
    }

    void sendError(const TAnswer& a) {
        // Each field is a letter, its text and a zero byte, and one more zero closes the list. The
        // severity goes out twice, as S and as V.
        std::string fields =
            std::string("SERROR") + '\0' + "VERROR" + '\0' + "C" + a.state + '\0' + "M" + a.message + '\0' + '\0';
        send('E', fields);
    }

    void sendRowDescription(const TAnswer& a) {
        std::string body;
        // Needs at least one row; both callers test for that first. The width comes from the first
        // row, so a later row may disagree with it, which the reader has to cope with.
        const size_t columns = a.rows.front().size();
        put16(body, static_cast<uint16_t>(columns));
        for (size_t c = 0; c < columns; ++c) {
            body += "c" + std::to_string(c) + '\0';
            put32(body, 0);
            put16(body, 0);
            put32(body, 25); // text
            // All ones is -1 in the protocol: a type of variable size, and below it no type
            // modifier. The closing 0 selects the text format.
            put16(body, 0xFFFF);
            put32(body, 0xFFFFFFFF);
            put16(body, 0);
        }
        send('T', body);
    }

    void sendRowsAndTag(const TAnswer& a) {
        for (const auto& row : a.rows) {
            std::string body;
            put16(body, static_cast<uint16_t>(row.size()));
            for (const auto& field : row) {
                if (!field) {
                    // A length of -1 marks NULL and has no bytes after it, whereas an empty field
                    // is sent with length 0.
                    put32(body, 0xFFFFFFFF);
                    continue;
                }
                put32(body, static_cast<uint32_t>(field->size()));
                body += *field;
            }
            send('D', body);
        }
        send('C', (a.tag.empty() ? "SELECT " + std::to_string(a.rows.size()) : a.tag) + '\0');
    }

    void query(const std::string& sql) {
        // Setting the encoding uses up no answer, so the first scripted answer stays with the
        // first real statement; the checks on answers[0] in readWith rely on this.
        if (sql.starts_with("set client_encoding")) {
            send('C', std::string("SET") + '\0');
            ready();
            return;
        }
        const TAnswer& a = next();
        // COPY is announced as text without column formats, its data is read and dropped, and the
        // tag follows. An error answer is sent instead of the announcement, so no data is awaited
        // then.
        if (sql.find("FROM STDIN") != std::string::npos && !a.error) {
            std::string copy(1, '\0');
            put16(copy, 0);
            send('G', copy);
            std::string body;
            // The first message that is not data ends the loop and is consumed by it; a lost
            // connection ends it as well.
            for (char type = 0; readMessage(type, body) && type == 'd';) {
            }
            send('C', (a.tag.empty() ? std::string("COPY 1") : a.tag) + '\0');
        } else if (a.error) {
            sendError(a);
        } else {
            if (!a.rows.empty())
                sendRowDescription(a);
            sendRowsAndTag(a);
        }
        ready();
    }

    int m_fd;
    const std::vector<TAnswer>& m_answers;
    size_t m_next = 0;
};

class TMadeUpServer {
public:
    TMadeUpServer() {
        m_dir = ScratchPath("pg");
        ::mkdir(m_dir.c_str(), 0700);
        // For a host that is a directory libpq looks for a socket of this name, so the number must
        // match the port in Conninfo. A file left by an earlier run would make bind fail, hence
        // the unlink.
        const std::string socketPath = m_dir + "/.s.PGSQL.5432";
        ::unlink(socketPath.c_str());
        m_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        // Must come before the copy, which also moves the closing zero into the fixed-size
        // sun_path.
        Require(socketPath.size() < sizeof a.sun_path, "the socket's path fits");
        std::memcpy(a.sun_path, socketPath.c_str(), socketPath.size() + 1);
        Require(::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(m_fd, 4) == 0,
                "the made-up server listens");
    }
    [[nodiscard]] std::string Conninfo() const {
        return "host=" + m_dir + " port=5432 user=station dbname=tervix connect_timeout=10";
    }
    // Takes one connection and answers it from answers, on a thread of its own.
    std::thread ServeOne(const std::vector<TAnswer>& answers) const {
        // The thread holds answers by reference, so the caller has to keep the vector alive until
        // it has joined.
        return std::thread([fd = m_fd, &answers] {
            pollfd p{fd, POLLIN, 0};
            // The wait is limited so that a client that never connects cannot leave the caller
            // stuck in join.
            if (::poll(&p, 1, 5000) <= 0)
                return;
            const int c = ::accept(fd, nullptr, nullptr);
            if (c < 0)
                return;
            TServerSide(c, answers).Serve();
            ::close(c);
        });
    }

private:
    std::string m_dir;
    int m_fd = -1;
};

const std::string& chartLibrary() {
    // The file is written once per process, on the first report, and its path is reused for later
    // inputs.
    static const std::string path = [] {
        const std::string p = ScratchPath("chart.min.js");
        WriteWholeFile(p, "window.Chart=function(){};");
        return p;
    }();
    return path;
}

size_t countOf(std::string_view text, std::string_view what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Runs one reader against the scripted answers; a first byte of 9 picks case 2. Many answers make
// a reader fail, which is a fair result, so contents are checked only after success.
void readWith(TPgConnection& db, uint8_t reader, const std::vector<TAnswer>& answers) {
    switch (reader % 7) {
    case 0: {
        std::vector<TTraceRow> rows;
        // Compares with the first answer, the one the query consumes; with no answers at all the
        // server gives an empty result and 0 rows are expected.
        if (TraceSerial(db, "18-00123", rows))
            Require(rows.size() == (answers.empty() ? 0 : answers[0].rows.size()), "every row of the trace is read");
        break;
    }
    case 1: {
        std::vector<TStandSummary> rows;
        if (SummarizeDay(db, "2026-12-15", 3, rows))
            Require(rows.size() == (answers.empty() ? 0 : answers[0].rows.size()), "every stand of the day is read");
        break;
    }
    case 2:
        (void)SchemaVersion(db);
        break;
    case 3:
        (void)ApplyMigrations(db);
        break;
    case 4: {
        TReportQuery q;
        q.period.from = WallTimeOf(2026, 12, 15, 8);
        q.period.to = WallTimeOf(2026, 12, 15, 20);
        q.period.title = "15.12.2026";
        q.currentLimits = std::pair{1450, 1550};
        TReport report;
        if (ReportFromStore(db, q, report)) {
            const THtmlResult page = ReportHtml(report, std::vector<std::string>{chartLibrary()});
            Require(page.ok && page.html.ends_with("</html>\n"), "the page is whole");
            // Three is the number of script elements the page has by itself with one library; a
            // fourth opening or closing tag would come from a server text that was not escaped.
            Require(countOf(page.html, "<script") == 3 && countOf(page.html, "</script") == 3,
                    "what the server says puts no script into the page");
        }
        break;
    }
    case 5: {
        TLocalZone zone(ServerZoneOffsets(db, "Europe/Moscow"));
        for (int hour = 0; hour < 3; ++hour)
            (void)zone.ToEpoch({2026, 12, 15, hour, 30, 0});
        break;
    }
    default: {
        TRecordStore store(db);
        if (!store.UseStation("st-1", "pc-1"))
            break;
        std::string rows;
        // A fixed offset of 10800 seconds keeps the row independent of the server, so building it
        // uses up no answer.
        TLocalZone zone([](const TRecordTime&) { return std::optional<int64_t>(3 * 3600); });
        AppendRecordRow(rows, "14.12.2018;09:05:07;18-00123;T;1520;OK;3;", TLineSource{1, 0}, 1, zone);
        int64_t inserted = 0;
        // Just one row was appended, so a server that claims more must make InsertAny fail, not
        // have its count passed on.
        if (store.InsertAny(rows, 3, inserted))
            Require(inserted >= 0 && inserted <= 1, "no more rows stored than sent");
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // Made once and kept for the whole process; each input gets a fresh connection and thread on
    // the same listening socket.
    static const TMadeUpServer server;
    const std::vector<TAnswer> answers = answersOf(AsText(data + 1, size - 1));
    std::thread serving = server.ServeOne(answers);
    {
        // The inner scope ends db before the join, so the serving thread is not left waiting for
        // messages on a connection this thread still holds.
        TPgConnection db;
        if (db.Connect(server.Conninfo()))
            readWith(db, data[0], answers);
    }
    serving.join();
    return 0;
}
