// Journal lines as the line's database stores them: typed columns, one row per line, whatever
// way the lines arrive.

#include "store/JournalImport.h"
#include "store/RecordSender.h"
#include "tests/common/ScratchDir.h"
#include "tests/store/PgTest.h"

#include <cstdlib>
#include <ctime>
#include <thread>

namespace {

// Sets the process's time zone for one test.
class ZoneScope {
public:
    explicit ZoneScope(const char* zone) {
        const char* old = std::getenv("TZ");
        m_old = old != nullptr ? old : "";
        m_had = old != nullptr;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ZoneScope() {
        if (m_had)
            ::setenv("TZ", m_old.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::string m_old;
    bool m_had = false;
};

struct TypedCase {
    const char* line; // Windows-1251, without its line end
    // instant in UTC, local time, serial, year, number, action, current, result, stand
    std::vector<std::string> expected;
};

} // namespace

TEST(StoreRecord, EveryLineBecomesOneTypedRow) {
    const ZoneScope zone("Europe/Moscow"); // UTC+3 all year since 2014, UTC+4 in summer 2010
    const TypedCase cases[] = {
        {"14.12.2018;09:05:07;18-00123;\xD2\xE5\xF1\xF2\xE8\xF0\xEE\xE2\xE0\xED\xE8\xE5;1520;OK;3;",
         {"2018-12-14 06:05:07", "2018-12-14 09:05:07", "18-00123", "18", "123", "Тестирование", "1520", "OK", "3"}},
        {"01.01.2019;00:30:00;18-00124;\xCF\xF0\xEE\xE3\xF0\xE0\xEC\xEC\xE8\xF0\xEE\xE2\xE0\xED\xE8\xE5;0;"
         "\xCE\xF8\xE8\xE1\xEA\xE0 4;254;",
         {"2018-12-31 21:30:00", "2019-01-01 00:30:00", "18-00124", "18", "124", "Программирование", "0", "Ошибка 4",
          "254"}},
        // Summer time of an old year, slashes and dashes as the system's separators.
        {"15/07/2010;12-00-00;100-65535;\xCF\xEE\xE2\xF2\xEE\xF0 \xEF\xF0\xEE\xE3\xF0\xE0\xEC.;65535;OK;0;",
         {"2010-07-15 08:00:00", "2010-07-15 12:00:00", "100-65535", "100", "65535", "Повтор програм.", "65535", "OK",
          "0"}},
        // Texts with the bytes COPY gives meaning to keep them.
        {"14.12.2018;09:05:08;18-00125;a\\b\tc;7;OK;3;",
         {"2018-12-14 06:05:08", "2018-12-14 09:05:08", "18-00125", "18", "125", "a\\b\tc", "7", "OK", "3"}},
        // A serial the stand cannot hold keeps its text; its number and year, which a 16-bit number
        // and a smallint hold, are NULL rather than a number no board carries.
        {"14.12.2018;09:05:09;18-70000;T;7;OK;3;",
         {"2018-12-14 06:05:09", "2018-12-14 09:05:09", "18-70000", "", "", "T", "7", "OK", "3"}},
        {"14.12.2018;09:05:10;18-65536;T;7;OK;3;",
         {"2018-12-14 06:05:10", "2018-12-14 09:05:10", "18-65536", "", "", "T", "7", "OK", "3"}},
        {"14.12.2018;09:05:11;32768-00001;T;7;OK;3;",
         {"2018-12-14 06:05:11", "2018-12-14 09:05:11", "32768-00001", "", "", "T", "7", "OK", "3"}},
        {"14.12.2018;09:05:12;32767-65535;T;7;OK;3;",
         {"2018-12-14 06:05:12", "2018-12-14 09:05:12", "32767-65535", "32767", "65535", "T", "7", "OK", "3"}},
        // The last day of each month is a day like any other; the day after it is none.
        {"31.01.2019;23:59:59;18-00126;T;1;OK;3;",
         {"2019-01-31 20:59:59", "2019-01-31 23:59:59", "18-00126", "18", "126", "T", "1", "OK", "3"}},
        {"28.02.2019;12:00:00;18-00127;T;1;OK;3;",
         {"2019-02-28 09:00:00", "2019-02-28 12:00:00", "18-00127", "18", "127", "T", "1", "OK", "3"}},
        {"29.02.2020;12:00:00;18-00128;T;1;OK;3;",
         {"2020-02-29 09:00:00", "2020-02-29 12:00:00", "18-00128", "18", "128", "T", "1", "OK", "3"}},
        {"30.04.2019;12:00:00;18-00129;T;1;OK;3;",
         {"2019-04-30 09:00:00", "2019-04-30 12:00:00", "18-00129", "18", "129", "T", "1", "OK", "3"}},
        {"30.09.2019;12:00:00;18-00130;T;1;OK;3;",
         {"2019-09-30 09:00:00", "2019-09-30 12:00:00", "18-00130", "18", "130", "T", "1", "OK", "3"}},
        {"31.12.2019;23:59:59;18-00131;T;1;OK;3;",
         {"2019-12-31 20:59:59", "2019-12-31 23:59:59", "18-00131", "18", "131", "T", "1", "OK", "3"}},
        {"29.02.2019;12:00:00;18-00132;T;1;OK;3;", {"", "", "18-00132", "18", "132", "T", "1", "OK", "3"}},
        {"31.04.2019;12:00:00;18-00133;T;1;OK;3;", {"", "", "18-00133", "18", "133", "T", "1", "OK", "3"}},
        // The stand's current is 16 bits wide: a larger number is no current the table takes.
        {"14.12.2018;09:05:09;18-00134;T;65536;OK;3;",
         {"2018-12-14 06:05:09", "2018-12-14 09:05:09", "18-00134", "18", "134", "T", "", "OK", "3"}},
        {"14.12.2018;09:05:10;18-00135;T;999999999;OK;3;",
         {"2018-12-14 06:05:10", "2018-12-14 09:05:10", "18-00135", "18", "135", "T", "", "OK", "3"}},
        // A line that is no proper record is still a row: what can be read is, the rest is NULL.
        {"31.02.2018;25:00:00;xx;\xC4;12a;;", {"", "", "xx", "", "", "Д", "", "", ""}},
        {"", {"", "", "", "", "", "", "", "", ""}},
    };
    ScratchDir dir;
    std::string bytes;
    for (const TypedCase& c : cases)
        bytes += std::string(c.line) + "\r\n";
    writeBytes(dir.file("Tervix.log"), bytes);

    TestDatabase db;
    TPgConnection conn;
    ASSERT_TRUE(conn.Connect(db.conninfo));
    const TImportResult result = ImportJournal(conn, "st-1", "pc-1", dir.file("Tervix.log"));
    ASSERT_TRUE(result.ok) << conn.Message();
    EXPECT_EQ(result.lines, std::size(cases));

    const auto rows =
        db.rows("SELECT coalesce(to_char(recorded_at AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS'), ''), "
                "coalesce(to_char(local_time, 'YYYY-MM-DD HH24:MI:SS'), ''), serial, coalesce(serial_year::text, ''), "
                "coalesce(serial_number::text, ''), action, coalesce(current_ua::text, ''), result, "
                "coalesce(stand_number::text, '') FROM records ORDER BY line_offset");
    ASSERT_EQ(rows.size(), std::size(cases));
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i], cases[i].expected) << "line " << i << ": " << cases[i].line;
    EXPECT_EQ(db.rows("SELECT name, host, stand_number FROM stations"),
              (std::vector<std::vector<std::string>>{{"st-1", "pc-1", "3"}}))
        << "the stand number of the last line that had one";
}

TEST(StoreImport, LoadingAgainStoresNothingTwice) {
    ScratchDir dir;
    std::string first;
    for (int i = 0; i < 300; ++i)
        first += "14.12.2018;09:" + std::to_string(10 + i / 60) + ":" + std::to_string(10 + i % 50) + ";18-" +
                 std::to_string(10000 + i) + ";T;1500;OK;3;\r\n";
    const std::string more = "14.12.2018;10:00:00;18-20000;T;1600;OK;3;\r\n";
    TestDatabase db;
    TPgConnection conn;
    ASSERT_TRUE(conn.Connect(db.conninfo));

    struct Step {
        std::string bytes;   // the file's contents at this load
        const char* station; // loaded as
        int64_t inserted;    // new rows expected
        const char* total;   // rows in the table afterwards
    };
    const Step steps[] = {
        {first.substr(0, first.size() / 2 + 20), "a", 150, "150"}, // half, the last line unfinished
        {first, "a", 150, "300"},                                  // the whole: only the rest is new
        {first, "a", 0, "300"},                                    // again: nothing
        {first + more, "a", 1, "301"},                             // one line more
        {first, "b", 300, "601"},                                  // the same file from another station
    };
    for (const Step& s : steps) {
        writeBytes(dir.file("Tervix.log"), s.bytes);
        const TImportResult r = ImportJournal(conn, s.station, "pc", dir.file("Tervix.log"));
        ASSERT_TRUE(r.ok) << conn.Message();
        EXPECT_EQ(r.inserted, s.inserted) << s.bytes.size() << " bytes as " << s.station;
        EXPECT_EQ(db.value("SELECT count(*) FROM records"), s.total);
    }
    EXPECT_EQ(db.value("SELECT count(*) FROM (SELECT DISTINCT station_id, journal, line_offset FROM records) d"),
              "601");
}

// The hour the clock repeats in autumn and the hour it skips in spring: every way in gives one
// instant (the later one of the repeated hour, the offset before the change for the skipped one),
// in the station's zone whatever the zone of the process that loads it.
TEST(StoreRecord, SummerTimeChangesGiveOneInstantEveryWayIn) {
    const std::string journal = "31.10.2021;01:30:00;18-00001;T;1;OK;3;\r\n"
                                "31.10.2021;02:30:00;18-00002;T;1;OK;3;\r\n"
                                "31.10.2021;03:30:00;18-00003;T;1;OK;3;\r\n"
                                "28.03.2021;02:30:00;18-00004;T;1;OK;3;\r\n"
                                "28.03.2021;03:30:00;18-00005;T;1;OK;3;\r\n";
    const std::vector<std::vector<std::string>> instants = {{"2021-10-30 23:30:00"},
                                                            {"2021-10-31 01:30:00"},
                                                            {"2021-10-31 02:30:00"},
                                                            {"2021-03-28 01:30:00"},
                                                            {"2021-03-28 01:30:00"}};
    ScratchDir dir;
    writeBytes(dir.file("Tervix.log"), journal);
    TestDatabase db;
    TPgConnection conn;
    ASSERT_TRUE(conn.Connect(db.conninfo));
    const std::string query = "SELECT to_char(recorded_at AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS') FROM records "
                              "JOIN stations ON stations.id = station_id WHERE name = '{}' ORDER BY serial";
    auto rowsOf = [&](const std::string& station) {
        std::string sql = query;
        sql.replace(sql.find("{}"), 2, station);
        return db.rows(sql);
    };
    {
        const ZoneScope zone("Europe/Berlin");
        ASSERT_TRUE(ImportJournal(conn, "process-zone", "pc", dir.file("Tervix.log")).ok) << conn.Message();
    }
    EXPECT_EQ(rowsOf("process-zone"), instants);
    {
        const ZoneScope zone("Asia/Tokyo");
        ASSERT_TRUE(ImportJournal(conn, "named-zone", "pc", dir.file("Tervix.log"), "Europe/Berlin").ok)
            << conn.Message();
    }
    EXPECT_EQ(rowsOf("named-zone"), instants);
    {
        TSenderOptions o;
        o.connection = db.conninfo;
        o.station = "sender";
        o.journalPath = dir.file("Tervix.log");
        o.progressPath = dir.file("Tervix.sent");
        o.poll = std::chrono::milliseconds(20);
        o.timeZone = "Europe/Berlin";
        TRecordSender sender(o);
        sender.Start();
        for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
             sender.Status().stored < 5 && std::chrono::steady_clock::now() < until;)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        sender.Stop();
    }
    EXPECT_EQ(rowsOf("sender"), instants);
    // The server's own reading of the wall-clock times agrees.
    EXPECT_EQ(db.value("SELECT count(*) FROM records WHERE recorded_at = local_time AT TIME ZONE 'Europe/Berlin'"),
              "15");
    EXPECT_FALSE(ImportJournal(conn, "nowhere", "pc", dir.file("Tervix.log"), "Mars/Olympus").ok);
}
