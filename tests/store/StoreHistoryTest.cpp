// What happens to a journal file in the field (cut back by an operator, restored from an older
// copy, two records alike in one second, loaded by hand as well as sent), and the table afterwards:
// every record that was ever in the file, exactly once.

#include "store/JournalImport.h"
#include "store/RecordSender.h"
#include "tests/common/ScratchDir.h"
#include "tests/store/PgTest.h"
#include "tests/store/SenderTestTools.h"
#include "text/Windows1251.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <thread>

namespace {

using namespace std::chrono_literals;

std::string line(int i) {
    char text[96];
    std::snprintf(text, sizeof text, "14.12.2018;%02d:%02d:%02d;18-%05d;\xD2\xE5\xF1\xF2;%d;OK;3;\r\n", 9 + i / 3600,
                  i / 60 % 60, i % 60, i, 1400 + i % 250);
    return text;
}

std::string lines(int from, int to) {
    std::string out;
    for (int i = from; i < to; ++i)
        out += line(i);
    return out;
}

std::string withoutLastLine(const std::string& bytes) {
    const size_t end = bytes.rfind('\n', bytes.size() - 2);
    return bytes.substr(0, end == std::string::npos ? 0 : end + 1);
}

// A record written twice in one second: the same bytes, two records.
const std::string Twice = "14.12.2018;08:00:00;18-00777;\xD2\xE5\xF1\xF2;1500;OK;3;\r\n";

// Records that differ from one another in a single field each: seven records, none a repeat of another.
const std::string AlikeButOne = "14.12.2018;08:00:00;18-00777;\xD2\xE5\xF1\xF2;1500;OK;3;\r\n";
std::string alikeButOneVariants() {
    return "15.12.2018;08:00:00;18-00777;\xD2\xE5\xF1\xF2;1500;OK;3;\r\n"
           "14.12.2018;08:00:01;18-00777;\xD2\xE5\xF1\xF2;1500;OK;3;\r\n"
           "14.12.2018;08:00:00;18-00778;\xD2\xE5\xF1\xF2;1500;OK;3;\r\n"
           "14.12.2018;08:00:00;18-00777;\xCF\xF0\xEE\xE3;1500;OK;3;\r\n"
           "14.12.2018;08:00:00;18-00777;\xD2\xE5\xF1\xF2;1501;OK;3;\r\n"
           "14.12.2018;08:00:00;18-00777;\xD2\xE5\xF1\xF2;1500;\xCE\xF8\xE8\xE1\xEA\xE0 4;3;\r\n"
           "14.12.2018;08:00:00;18-00777;\xD2\xE5\xF1\xF2;1500;OK;4;\r\n";
}

struct History {
    const char* name;
    std::vector<std::string> files; // the journal's contents, one after the other
};

std::vector<History> histories() {
    const std::string big = lines(0, 300);
    return {
        {"CutBackAndWrittenOn", {big, withoutLastLine(big) + lines(300, 302)}},
        {"RestoredFromAnOlderCopy", {lines(0, 3), lines(10, 12), lines(0, 1) + lines(20, 21)}},
        {"OlderCopyWrittenOn", {big, lines(0, 150) + lines(400, 403)}},
        {"RecordsAlikeInOneSecond", {Twice + Twice + line(1), Twice + Twice + line(1) + Twice, Twice + line(2)}},
        // The records before it are no earlier copies of the last one: a journal cut back to that
        // one record holds nothing new.
        {"AlikeButForOneField", {alikeButOneVariants() + AlikeButOne, AlikeButOne}},
        {"EmptiedAndWrittenAgain", {lines(0, 5), "", lines(5, 7)}},
        {"CutInsideALineThenWrittenOn", {lines(0, 5), lines(0, 4) + line(4).substr(0, 10), lines(0, 4) + line(9)}},
    };
}

// Every record that any of the files held, as many times as the file that held it most often.
std::vector<std::vector<std::string>> expectedRows(const History& h) {
    std::map<std::string, size_t> most;
    for (const std::string& file : h.files) {
        std::map<std::string, size_t> here;
        for (std::string l : journalLines(file)) {
            l.resize(l.size() - 2);
            ++here[Cp1251ToUtf8(l)];
        }
        for (const auto& [text, n] : here)
            most[text] = std::max(most[text], n);
    }
    std::vector<std::vector<std::string>> rows;
    for (const auto& [text, n] : most)
        rows.insert(rows.end(), n, {text});
    return rows;
}

std::vector<std::vector<std::string>> sortedRows(TestDatabase& db) {
    auto rows = db.rows(RecordsAsLines);
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Lets the sender follow each file in turn; the table must then hold what is expected.
void sendHistory(TestDatabase& db, const ScratchDir& dir, const History& h, TRecordSender& sender) {
    std::map<std::string, size_t> most;
    for (const std::string& file : h.files) {
        writeBytes(dir.file("Tervix.log"), file);
        sender.Wake();
        History sofar{h.name, {}};
        for (const std::string& f : h.files) {
            sofar.files.push_back(f);
            if (&f == &file)
                break;
        }
        const auto expected = expectedRows(sofar);
        ASSERT_TRUE(eventually([&] {
            return sender.Status().backlog == 0 &&
                   db.value("SELECT count(*) FROM records") == std::to_string(expected.size());
        })) << h.name
            << ": " << db.value("SELECT count(*) FROM records") << " rows, expected " << expected.size();
        std::this_thread::sleep_for(200ms); // looking again adds nothing
        EXPECT_EQ(sortedRows(db), expected) << h.name;
    }
}

class StoreHistory : public ::testing::TestWithParam<History> {};

TEST_P(StoreHistory, TheSenderStoresEveryRecordOnce) {
    TestDatabase db;
    ScratchDir dir;
    TRecordSender sender(testSenderOptions(db.conninfo, dir.path()));
    sender.Start();
    sendHistory(db, dir, GetParam(), sender);
    sender.Stop();
    // A restart with the progress on disk finds nothing more to store.
    TRecordSender again(testSenderOptions(db.conninfo, dir.path()));
    again.Start();
    std::this_thread::sleep_for(300ms);
    again.Stop();
    EXPECT_EQ(sortedRows(db), expectedRows(GetParam()));
}

TEST_P(StoreHistory, ImportStoresEveryRecordOnce) {
    TestDatabase db;
    ScratchDir dir;
    TPgConnection conn;
    ASSERT_TRUE(conn.Connect(db.conninfo));
    for (const std::string& file : GetParam().files) {
        writeBytes(dir.file("Tervix.log"), file);
        ASSERT_TRUE(ImportJournal(conn, "st-1", "pc-1", dir.file("Tervix.log")).ok) << conn.Message();
    }
    EXPECT_EQ(sortedRows(db), expectedRows(GetParam()));
}

// The sender follows the journal through its history while each file is also loaded by hand:
// both name every record alike, so nothing is doubled either way round.
TEST_P(StoreHistory, SenderAndImportTogetherStoreEveryRecordOnce) {
    TestDatabase db;
    ScratchDir dir;
    TPgConnection conn;
    ASSERT_TRUE(conn.Connect(db.conninfo));
    TRecordSender sender(testSenderOptions(db.conninfo, dir.path()));
    const History& h = GetParam();
    for (size_t i = 0; i < h.files.size(); ++i) {
        writeBytes(dir.file("Tervix.log"), h.files[i]);
        if (i % 2 == 0) {
            ASSERT_TRUE(ImportJournal(conn, "st-1", "pc-1", dir.file("Tervix.log")).ok) << conn.Message();
        }
        if (i == 0)
            sender.Start();
        sender.Wake();
        ASSERT_TRUE(eventually([&] { return sender.Status().backlog == 0; }));
        std::this_thread::sleep_for(200ms);
        if (i % 2 == 1) {
            ASSERT_TRUE(ImportJournal(conn, "st-1", "pc-1", dir.file("Tervix.log")).ok) << conn.Message();
        }
    }
    sender.Stop();
    EXPECT_EQ(sortedRows(db), expectedRows(h));
}

INSTANTIATE_TEST_SUITE_P(Journals, StoreHistory, ::testing::ValuesIn(histories()),
                         [](const auto& test) { return std::string(test.param.name); });

} // namespace

// Rows a station stored before the key changed keep their place: db-init numbers them, and the
// same journal sent or loaded again afterwards adds nothing.
TEST(StoreMigration, RowsStoredByTheOldKeyAreKeptAndNotStoredAgain) {
    TestDatabase db(false);
    TPgConnection conn;
    ASSERT_TRUE(conn.Connect(db.conninfo));
    // The first version's tables, with rows as that version stored them: a journal cut back and
    // written on had been sent twice under two identities.
    ASSERT_TRUE(conn.Exec(R"sql(
CREATE TABLE schema_migrations (version integer PRIMARY KEY, applied_at timestamptz NOT NULL DEFAULT now());
INSERT INTO schema_migrations (version) VALUES (1);
CREATE TABLE stations (id serial PRIMARY KEY, name text NOT NULL UNIQUE, host text NOT NULL DEFAULT '',
                       stand_number integer, last_seen timestamptz);
CREATE TABLE records (station_id integer NOT NULL, journal bigint NOT NULL, line_offset bigint NOT NULL,
    recorded_at timestamptz, local_time timestamp, serial text NOT NULL, serial_year smallint, serial_number integer,
    action text NOT NULL, current_ua integer, result text NOT NULL, stand_number integer,
    PRIMARY KEY (station_id, journal, line_offset));
INSERT INTO stations (name, host) VALUES ('st-1', 'pc-1');
INSERT INTO records VALUES
  (1, 11, 0, '2018-12-14 06:00:00+00', '2018-12-14 09:00:00', '18-00000', 0, 0, 'Тест', 1400, 'OK', 3),
  (1, 11, 46, '2018-12-14 06:00:01+00', '2018-12-14 09:00:01', '18-00001', 0, 1, 'Тест', 1401, 'OK', 3),
  (1, 22, 0, '2018-12-14 06:00:00+00', '2018-12-14 09:00:00', '18-00000', 0, 0, 'Тест', 1400, 'OK', 3),
  (1, 22, 46, '2018-12-14 06:00:01+00', '2018-12-14 09:00:01', '18-00001', 0, 1, 'Тест', 1401, 'OK', 3),
  (1, 22, 92, NULL, NULL, 'xx', NULL, NULL, '', NULL, '', NULL);
)sql")) << conn.Message();
    const auto before = sortedRows(db);
    const TMigrationResult migrated = ApplyMigrations(conn);
    ASSERT_TRUE(migrated.ok) << conn.Message();
    EXPECT_EQ(migrated.from, 1);
    EXPECT_EQ(migrated.to, StoreSchemaVersion);
    EXPECT_EQ(sortedRows(db), before) << "every row kept";
    EXPECT_EQ(db.value("SELECT string_agg(occurrence::text, ',' ORDER BY journal, line_offset) FROM records"),
              "1,1,2,2,1");

    ScratchDir dir;
    writeBytes(dir.file("Tervix.log"), lines(0, 3));
    ASSERT_TRUE(ImportJournal(conn, "st-1", "pc-1", dir.file("Tervix.log")).ok) << conn.Message();
    EXPECT_EQ(db.value("SELECT count(*) FROM records"), "6") << "only 18-00002 is new";
}
