#pragma once

// A station in a data folder of its own, its journal, label and serial-write calls recorded.

#include "console/UMain.h"
#include "tests/console/QtTestApp.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

class RecordingStation : public TMainOrvelForm {
public:
    // Every call the tick hands on, in order: "journal <action>|<result>", "label <serial>", "poll".
    std::vector<QString> calls;

    void WriteJournalRecord(const QString& action, const QString& result) override {
        calls.push_back(QStringLiteral("journal ") + action + u'|' + result);
    }
    void RequestLabelPrint(const QString& serial) override { calls.push_back(QStringLiteral("label ") + serial); }
    void PollSerialWriteResult() override { calls.push_back(QStringLiteral("poll")); }
};

// In folders that do not exist, under root's: nobody has set a service password there.
inline const std::string NoServicePasswordFile = "/nonexistent-tervix-test/service-password";

class StationFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_data.isValid());
        qputenv("TERVIX_DATA_DIR", m_data.path().toLocal8Bit());
    }
    void TearDown() override {
        m_station.reset();
        qunsetenv("TERVIX_DATA_DIR");
    }

    [[nodiscard]] QString dataFile(const QString& name) const { return m_data.filePath(name); }

    void writeSettings(const std::string& bytes) {
        QFile f(dataFile("Tervix.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }

    [[nodiscard]] std::string settingsBytes() const {
        QFile f(dataFile("Tervix.ini"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        const QByteArray b = f.readAll();
        return {b.constData(), static_cast<size_t>(b.size())};
    }

    // The tick is driven by the test, not by the clock.
    RecordingStation& start() {
        m_station = std::make_unique<RecordingStation>();
        m_station->Timer1->stop();
        // Whatever the machine's administrator set for the real station stays out of the tests.
        m_station->SetServicePasswordFile(NoServicePasswordFile);
        return *m_station;
    }

    void closeStation() {
        if (m_station)
            m_station->close();
    }

    QTemporaryDir m_data;
    std::unique_ptr<RecordingStation> m_station;
};
