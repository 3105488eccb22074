#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QTemporaryDir>

#include "core/mcp/agent_state_cache.h"
#include "core/mcp/status_files.h"

namespace quillmoor::mcp {
namespace {

using namespace Qt::StringLiterals;

constexpr double kNow = 1797240600.0;

class StateCache : public ::testing::Test {
protected:
    QTemporaryDir m_dir;
    AgentStateCache m_cache;

    QString path() const { return m_dir.path() + u"/agent-state.json"_s; }

    static QJsonObject state(const QString& health, double validUntil = kNow + 30) {
        return QJsonObject{
            {"enabled"_L1, true},
            {"writtenAt"_L1, kNow},
            {"health"_L1, health},
            {"flights"_L1, QJsonObject{{"status"_L1, "live"_L1},
                                       {"validUntil"_L1, validUntil},
                                       {"partial"_L1, false},
                                       {"aircraft"_L1, QJsonArray{QJsonObject{{"hex"_L1, "abc123"_L1},
                                                                              {"identity"_L1, "ABC123"_L1},
                                                                              {"distanceKm"_L1, 2},
                                                                              {"direction"_L1, "east"_L1},
                                                                              {"observedAt"_L1, kNow}}}}}},
        };
    }

    // Rewrites the file in place, as a hand edit would.
    void writeInPlace(const QJsonObject& object) {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(object).toJson(QJsonDocument::Compact));
    }

    // Replaces the file by a new one, as the app does.
    void replace(const QJsonObject& object) {
        const QString temporary = path() + u".new"_s;
        QFile file(temporary);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(object).toJson(QJsonDocument::Compact));
        file.close();
        ASSERT_EQ(::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path()).constData()), 0);
    }

    // Sets the file's last change to `offset` seconds after a minute before the real clock.
    void touch(int offset) {
        static const time_t base = [] {
            timespec now{};
            ::clock_gettime(CLOCK_REALTIME, &now);
            return now.tv_sec - 60;
        }();
        const timespec times[2]{{base + offset, 123456789}, {base + offset, 123456789}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path()).constData(), times, 0), 0);
    }

    QString health(double now = kNow) {
        const auto loaded = m_cache.load(path(), now);
        return loaded ? loaded->value("health"_L1).toString() : loaded.error().message;
    }
};

TEST_F(StateCache, ServesAnUnchangedFileWithoutReadingItAgain) {
    writeInPlace(state(u"one"_s));
    touch(0);
    EXPECT_EQ(health(), u"one"_s);
    EXPECT_EQ(health(), u"one"_s);
    EXPECT_EQ(health(kNow + 1), u"one"_s);
    EXPECT_EQ(m_cache.reads(), 1u);
}

TEST_F(StateCache, ReadsAChangedFileAgain) {
    const struct {
        const char* change;
        std::function<void()> apply;
        const char* health;
    } cases[] = {
        {"replaced by a new file", [this] { replace(state(u"two"_s)); touch(0); }, "two"},
        {"same size, other time", [this] { writeInPlace(state(u"six"_s)); touch(1); }, "six"},
        {"other size, same time", [this] { writeInPlace(state(u"seven"_s)); touch(1); }, "seven"},
        {"removed", [this] { QFile::remove(path()); }, nullptr},
    };
    writeInPlace(state(u"one"_s));
    touch(0);
    ASSERT_EQ(health(), u"one"_s);
    quint64 reads = m_cache.reads();
    for (const auto& c : cases) {
        c.apply();
        const QString expected = c.health ? QString::fromLatin1(c.health) : notRunningMessage();
        EXPECT_EQ(health(), expected) << c.change;
        EXPECT_EQ(m_cache.reads(), c.health ? reads + 1 : reads) << c.change;
        EXPECT_EQ(health(), expected) << c.change;
        EXPECT_EQ(m_cache.reads(), c.health ? reads + 1 : reads) << c.change;  // kept again
        reads = m_cache.reads();
    }
}

TEST_F(StateCache, ReadsAFileChangedJustNowOnEveryCall) {
    // Two in-place changes within one timestamp tick leave the identity as it was; the
    // second change is given the first one's time to show it.
    writeInPlace(state(u"one"_s));
    struct stat first {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &first), 0);
    EXPECT_EQ(health(), u"one"_s);
    writeInPlace(state(u"two"_s));
    const timespec times[2]{first.st_atim, first.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path()).constData(), times, 0), 0);
    EXPECT_EQ(health(), u"two"_s);
    EXPECT_EQ(health(), u"two"_s);
    EXPECT_EQ(m_cache.reads(), 3u);
}

TEST_F(StateCache, RecomputesWhatDependsOnTheTime) {
    writeInPlace(state(u"one"_s, kNow + 10));
    touch(0);
    auto flights = [&](double now) {
        const auto loaded = m_cache.load(path(), now);
        return loaded ? loaded->value("flights"_L1).toObject() : QJsonObject();
    };
    EXPECT_EQ(flights(kNow)["status"_L1], "live"_L1);
    EXPECT_EQ(flights(kNow)["aircraft"_L1].toArray().size(), 1);
    EXPECT_EQ(flights(kNow + 15), (QJsonObject{{"status"_L1, "stale"_L1}, {"aircraft"_L1, QJsonArray()}, {"partial"_L1, false}}));
    EXPECT_EQ(health(kNow + 20), staleMessage());
    EXPECT_EQ(health(kNow - 5.001), staleMessage());
    EXPECT_EQ(health(kNow + 19), u"one"_s);
    EXPECT_EQ(flights(kNow)["status"_L1], "live"_L1);
    EXPECT_EQ(m_cache.reads(), 1u);
}

TEST_F(StateCache, KeepsRefusalsOfAnUnchangedFile) {
    QJsonObject disabled = state(u"one"_s);
    disabled["enabled"_L1] = false;
    writeInPlace(disabled);
    touch(0);
    EXPECT_EQ(health(), notRunningMessage());
    EXPECT_EQ(health(), notRunningMessage());
    EXPECT_EQ(m_cache.reads(), 1u);

    QJsonObject undated = state(u"one"_s);
    undated.remove("writtenAt"_L1);
    replace(undated);
    touch(0);
    EXPECT_EQ(health(), staleMessage());
    EXPECT_EQ(health(), staleMessage());
    EXPECT_EQ(m_cache.reads(), 2u);
}

// The kept rendering is served only while a cache-free reading would render the same.
TEST_F(StateCache, RenderedAnswersEqualACacheFreeReading) {
    const auto render = [](const QJsonObject& state) { return QJsonDocument(state).toJson(QJsonDocument::Compact); };
    const auto uncached = [&](double now) -> MCPResult<QByteArray> {
        AgentStateCache fresh;
        auto loaded = fresh.load(path(), now);
        if (!loaded)
            return std::unexpected(loaded.error());
        return render(*loaded);
    };
    // Written at +28: fresh from +23 until +48.
    QJsonObject twoAircraft = state(u"one"_s, kNow + 30);
    twoAircraft["writtenAt"_L1] = kNow + 28;
    QJsonObject flights = twoAircraft["flights"_L1].toObject();
    QJsonArray aircraft = flights["aircraft"_L1].toArray();
    QJsonObject later = aircraft[0].toObject();
    later["hex"_L1] = "def456"_L1;
    later["observedAt"_L1] = kNow + 26;  // fresh from +24; the first until +45
    aircraft.append(later);
    flights["aircraft"_L1] = aircraft;
    twoAircraft["flights"_L1] = flights;

    const struct {
        const char* step;
        std::function<void()> change;  // none: the file stays as it is
        double now;
    } steps[] = {
        {"first reading", [&] { writeInPlace(twoAircraft); touch(0); }, kNow + 25},
        {"unchanged", nullptr, kNow + 26},
        {"flights past their validity", nullptr, kNow + 30.5},
        {"back within it", nullptr, kNow + 29},
        {"second aircraft not yet fresh", nullptr, kNow + 23.5},
        {"first aircraft no longer fresh", [&] {
             QJsonObject longer = twoAircraft;
             QJsonObject f = longer["flights"_L1].toObject();
             f["validUntil"_L1] = kNow + 60;
             longer["flights"_L1] = f;
             replace(longer);
             touch(1);
         }, kNow + 45.5},
        {"both fresh again", nullptr, kNow + 44},
        {"stale past its age", nullptr, kNow + 48},
        {"fresh again", nullptr, kNow + 47.9},
        {"written too far ahead", nullptr, kNow + 22.5},
        {"replaced by another file", [&] { replace(state(u"two"_s)); touch(2); }, kNow},
        {"same size and time, rewritten just now", [&] {
             struct stat before {};
             ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &before), 0);
             writeInPlace(state(u"six"_s));  // "two" and "six": the same size
             const timespec times[2]{before.st_atim, before.st_mtim};
             ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path()).constData(), times, 0), 0);
         }, kNow},
        {"same size, rewritten in place and stamped now", [&] { writeInPlace(state(u"ten"_s)); }, kNow},
        {"and again within the same tick", [&] {
             struct stat before {};
             ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &before), 0);
             writeInPlace(state(u"two"_s));
             const timespec times[2]{before.st_atim, before.st_mtim};
             ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path()).constData(), times, 0), 0);
         }, kNow},
        {"turned off", [&] {
             QJsonObject off = state(u"two"_s);
             off["enabled"_L1] = false;
             replace(off);
         }, kNow},
        {"on again", [&] { replace(state(u"one"_s)); }, kNow},
    };
    for (const auto& step : steps) {
        if (step.change)
            step.change();
        const auto expected = uncached(step.now);
        const auto kept = m_cache.rendered(path(), step.now, render);
        ASSERT_EQ(kept.has_value(), expected.has_value()) << step.step;
        if (expected)
            EXPECT_EQ(*kept, *expected) << step.step;
        else
            EXPECT_EQ(kept.error().message, expected.error().message) << step.step;
    }
}

// The sessions are checked with the file but built only when asked for: get_status's
// render never sees them, load gives them as the file holds them, and a file whose
// sessions do not parse is refused whole.
TEST_F(StateCache, BuildsTheSessionsOnlyForLoad) {
    QJsonObject withThreads = state(u"one"_s);
    withThreads["threads"_L1] = QJsonArray{QJsonObject{{"id"_L1, "a"_L1}, {"totalTokens"_L1, 120000}},
                                           QJsonObject{{"id"_L1, "b"_L1}, {"status"_L1, "waiting"_L1}}};
    replace(withThreads);
    touch(0);
    QStringList seen;
    const auto render = [&](const QJsonObject& state) {
        seen = state.keys();
        return QByteArray("rendered");
    };
    ASSERT_TRUE(m_cache.rendered(path(), kNow, render).has_value());
    EXPECT_FALSE(seen.isEmpty());
    EXPECT_FALSE(seen.contains(u"threads"_s));
    const auto loaded = m_cache.load(path(), kNow);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->value("threads"_L1), withThreads.value("threads"_L1));
    EXPECT_EQ(m_cache.load(path(), kNow)->value("threads"_L1), withThreads.value("threads"_L1));
    EXPECT_EQ(m_cache.reads(), 1u);

    // Without sessions, none are made up.
    replace(state(u"two"_s));
    touch(1);
    EXPECT_FALSE(m_cache.load(path(), kNow)->contains("threads"_L1));

    // Sessions that break the JSON rules refuse the file, as before.
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QByteArray bytes = QJsonDocument(withThreads).toJson(QJsonDocument::Compact);
    bytes.replace("120000", "0120000");
    file.write(bytes);
    file.close();
    touch(2);
    EXPECT_EQ(health(), notRunningMessage());
    EXPECT_FALSE(m_cache.rendered(path(), kNow, render).has_value());
}

TEST_F(StateCache, RendersAnUnchangedAnswerOnce) {
    writeInPlace(state(u"one"_s, kNow + 10));
    touch(0);
    int renders = 0;
    const auto render = [&](const QJsonObject& state) {
        ++renders;
        return state.value("health"_L1).toString().toUtf8();
    };
    EXPECT_EQ(m_cache.rendered(path(), kNow, render), QByteArray("one"));
    EXPECT_EQ(m_cache.rendered(path(), kNow + 5, render), QByteArray("one"));
    EXPECT_EQ(renders, 1);
    EXPECT_EQ(m_cache.rendered(path(), kNow + 15, render), QByteArray("one"));  // the flights turned stale
    EXPECT_EQ(renders, 2);
    EXPECT_EQ(m_cache.reads(), 1u);
}

}  // namespace
}  // namespace quillmoor::mcp
