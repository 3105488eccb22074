/*
 * Checks how AgentStateFile reads, keeps and refuses the agent-state.json of a directory. The
 * StateCache fixture owns a temporary directory, one long-lived reader over it and helpers that
 * rewrite the file, replace it or set its modification time. A test changes the file, stamps it
 * about a minute back, asks with an explicit `now`, and looks at reads() and renders() to tell a
 * kept answer from a new one. A write moves the modification time to the present, so the stamping
 * has to come after it. Where the whole reply matters, a fresh reader supplies the expected one.
 */
#include <cstdint>
#include <ctime>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QTemporaryDir>

#include "core/mcp/agent_state_limits.h"
#include "mcp/agent_state.h"

namespace quillmoor::mcp::server {
namespace {

using namespace Qt::StringLiterals;

constexpr double kNow = 1797240600.0;

QJsonObject toQt(const JsonValue& value) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(toJson(value, false))).object();
}

// The state as AgentStateFile::load gives it, as an object, or the refusal.
std::expected<QJsonObject, QString> loaded(AgentStateFile& file, double now) {
    auto state = file.load(now);
    if (!state)
        return std::unexpected(QString::fromStdString(state.error()));
    return toQt(*state);
}

// The kept get_status reply, or the refusal.
std::expected<std::string, std::string> rendered(AgentStateFile& file, double now) {
    auto tail = file.statusTail(now);
    if (!tail)
        return std::unexpected(tail.error());
    return std::string(*tail);
}

class StateCache : public ::testing::Test {
protected:
    // Declared ahead of m_cache because members are initialised in this order and m_cache takes
    // its directory from m_dir.path().
    QTemporaryDir m_dir;
    // The file system's time as the cache reads it: the real clock unless a test pins it.
    std::optional<std::int64_t> m_pinnedNs;
    // The clock is handed in as a function that looks at m_pinnedNs on each call, so a test can
    // pin or move the time after the reader was built.
    AgentStateFile m_cache{m_dir.path().toStdString(), [this] {
        if (m_pinnedNs)
            return *m_pinnedNs;
        // The coarse clock advances in ticks of some milliseconds, as the kernel's file timestamps
        // traditionally do; the finer CLOCK_REALTIME could run ahead of a stamp made in the same
        // moment.
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
        return std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
    }};

    QString path() const { return m_dir.path() + u"/agent-state.json"_s; }

    // With the defaults the file is written at kNow and its flights hold until kNow + 30, with one
    // aircraft observed at kNow. Health texts of equal length give files of equal size, which the
    // tests use to change the content without the size.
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
        // Truncating keeps the inode, so an open handle on the file sees the new bytes. The QFile
        // goes out of scope at the end, which writes out its buffer before the caller sets times
        // or reads. An ASSERT here leaves only this helper, not the test.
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
        // Closing flushes the buffer, so the complete text is in place before the rename. The
        // rename then gives the path a new inode, while a handle opened earlier still refers to
        // the old one.
        file.close();
        ASSERT_EQ(::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path()).constData()), 0);
    }

    // Sets the file's last change to `offset` seconds after a minute before the real clock.
    void touch(int offset) {
        // Computed once per process, so touch(0) and touch(1) differ by exactly one second however
        // long a test runs. With the offsets in use, 0 to 5, the stamps stay at least 55 seconds
        // in the past, old enough for a reading to be kept.
        static const time_t base = [] {
            timespec now{};
            ::clock_gettime(CLOCK_REALTIME, &now);
            return now.tv_sec - 60;
        }();
        const timespec times[2]{{base + offset, 123456789}, {base + offset, 123456789}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path()).constData(), times, 0), 0);
    }

    QString health(double now = kNow) {
        const auto state = loaded(m_cache, now);
        return state ? state->value("health"_L1).toString() : state.error();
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
    // Each case starts from the file the one before left, and varies one thing. "two" keeps the
    // size and time of "one" but has another inode; "six" keeps inode and size but is a second
    // later; "seven" is two bytes longer at that same time. Removal comes last, as it leaves no
    // file to change.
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
        const QString expected = c.health ? QString::fromLatin1(c.health) : QString::fromStdString(notRunningMessage());
        EXPECT_EQ(health(), expected) << c.change;
        // A changed file costs one read; a removed one costs none, because there is nothing to
        // read, yet the kept answer still has to go.
        EXPECT_EQ(m_cache.reads(), c.health ? reads + 1 : reads) << c.change;
        EXPECT_EQ(health(), expected) << c.change;
        EXPECT_EQ(m_cache.reads(), c.health ? reads + 1 : reads) << c.change;  // kept again
        reads = m_cache.reads();
    }
}

// The file is read through the handle kept from the last open while its name leads to the
// same inode, and opened anew (and checked anew) when the name leads elsewhere.
TEST_F(StateCache, ReadsTheKeptHandleUntilTheNameLeadsElsewhere) {
    const QByteArray name = QFile::encodeName(path());
    writeInPlace(state(u"one"_s));
    touch(0);
    EXPECT_EQ(health(), u"one"_s);
    writeInPlace(state(u"a longer health"_s));  // the same inode, grown
    touch(1);
    EXPECT_EQ(health(), u"a longer health"_s);
    writeInPlace(state(u"two"_s));  // shrunk: nothing of the longer text is left
    touch(2);
    EXPECT_EQ(health(), u"two"_s);

    ASSERT_TRUE(QFile::remove(path()));
    // No process holds the write end, so an open that waited for one would hang the test here.
    ASSERT_EQ(::mkfifo(name.constData(), 0600), 0);  // opened without blocking, refused
    EXPECT_EQ(health(), QString::fromStdString(notRunningMessage()));
    ASSERT_TRUE(QFile::remove(path()));
    replace(state(u"three"_s));
    touch(3);
    EXPECT_EQ(health(), u"three"_s);

    QByteArray tooLarge = QJsonDocument(state(u"four"_s)).toJson(QJsonDocument::Compact);
    // The spaces go right behind the opening brace, where JSON allows them, so the text stays
    // valid and only its size, more than kStateFileLimit, can be the reason for the refusal.
    tooLarge.insert(1, QByteArray(kStateFileLimit, ' '));
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));  // in place, past the cap
    file.write(tooLarge);
    file.close();
    touch(4);
    EXPECT_EQ(health(), QString::fromStdString(notRunningMessage()));
    writeInPlace(state(u"five"_s));
    touch(5);
    EXPECT_EQ(health(), u"five"_s);
    EXPECT_EQ(m_cache.reads(), 5u);  // the oversized file and the FIFO were not read
}

// Changed in place, grown past what was read before or shrunk below it: each reading is
// the file as it is.
TEST_F(StateCache, ReadsAFileGrownAndShrunkInPlaceAcrossPages) {
    int second = 0;
    // The lengths go up and down across multiples of 4096 bytes. 4090 looks like less than one
    // page, but the rest of the JSON pushes the file just past it. After 12000, leftover bytes of
    // the longer text would show up as a wrong health or a refusal.
    for (const int length : {10, 5000, 9000, 20, 12000, 4090}) {
        const QString text(length, u'h');
        writeInPlace(state(text));
        touch(second++);
        EXPECT_EQ(health(), text) << length;
    }
    EXPECT_EQ(m_cache.reads(), 6u);
}

TEST_F(StateCache, ReadsAFileChangedJustNowOnEveryCall) {
    // Two in-place changes within one timestamp tick leave the identity as it was; the
    // second change is given the first one's time to show it. The clock stays 50 ms past
    // that time, however long the test takes.
    writeInPlace(state(u"one"_s));
    struct stat first {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &first), 0);
    const std::int64_t changedNs = std::int64_t(first.st_mtim.tv_sec) * 1'000'000'000 + first.st_mtim.tv_nsec;
    // At 50 ms a second write could still share the timestamp, so a reading made now must not be
    // kept.
    m_pinnedNs = changedNs + 50'000'000;
    EXPECT_EQ(health(), u"one"_s);
    writeInPlace(state(u"two"_s));
    // Puts back the time of the first write. With the same inode and the same size, "one" and
    // "two" being equally long, the rewritten file then looks unchanged by those marks.
    const timespec times[2]{first.st_atim, first.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path()).constData(), times, 0), 0);
    EXPECT_EQ(health(), u"two"_s);
    EXPECT_EQ(health(), u"two"_s);
    // Three calls and three reads: nothing is kept while the change is this young, not even when
    // the text stays "two".
    EXPECT_EQ(m_cache.reads(), 3u);

    // Once the change is old enough the reading is kept.
    m_pinnedNs = changedNs + 3'000'000'000;
    EXPECT_EQ(health(), u"two"_s);
    EXPECT_EQ(health(), u"two"_s);
    // The first call after the pinned time moved on reads once more, and the second is served from
    // that reading.
    EXPECT_EQ(m_cache.reads(), 4u);
}

TEST_F(StateCache, RecomputesWhatDependsOnTheTime) {
    writeInPlace(state(u"one"_s, kNow + 10));
    touch(0);
    auto flights = [&](double now) {
        const auto state = loaded(m_cache, now);
        return state ? state->value("flights"_L1).toObject() : QJsonObject();
    };
    EXPECT_EQ(flights(kNow)["status"_L1], "live"_L1);
    EXPECT_EQ(flights(kNow)["aircraft"_L1].toArray().size(), 1);
    // At +15 the flights are past their validUntil of +10, while the file, 15 seconds old, is
    // still accepted. The reply then has no validUntil and an empty aircraft list.
    EXPECT_EQ(flights(kNow + 15), (QJsonObject{{"status"_L1, "stale"_L1}, {"aircraft"_L1, QJsonArray()}, {"partial"_L1, false}}));
    // The file itself is refused from an age of 20 seconds on, and when its writtenAt lies more
    // than 5 seconds ahead: +20 and -5.001 fail, +19 passes.
    EXPECT_EQ(health(kNow + 20), QString::fromStdString(staleMessage()));
    EXPECT_EQ(health(kNow - 5.001), QString::fromStdString(staleMessage()));
    EXPECT_EQ(health(kNow + 19), u"one"_s);
    // Going back in time must bring the aircraft back, which fails if the stale answer overwrote
    // the kept reading.
    EXPECT_EQ(flights(kNow)["status"_L1], "live"_L1);
    EXPECT_EQ(m_cache.reads(), 1u);
}

TEST_F(StateCache, KeepsRefusalsOfAnUnchangedFile) {
    QJsonObject disabled = state(u"one"_s);
    disabled["enabled"_L1] = false;
    writeInPlace(disabled);
    touch(0);
    EXPECT_EQ(health(), QString::fromStdString(notRunningMessage()));
    EXPECT_EQ(health(), QString::fromStdString(notRunningMessage()));
    EXPECT_EQ(m_cache.reads(), 1u);

    QJsonObject undated = state(u"one"_s);
    // Without writtenAt there is no age to check, and the answer is the stale message rather than
    // the not-running one.
    undated.remove("writtenAt"_L1);
    replace(undated);
    touch(0);
    EXPECT_EQ(health(), QString::fromStdString(staleMessage()));
    EXPECT_EQ(health(), QString::fromStdString(staleMessage()));
    EXPECT_EQ(m_cache.reads(), 2u);
}

// The kept rendering is served only while a cache-free reading would render the same.
TEST_F(StateCache, RenderedAnswersEqualACacheFreeReading) {
    const auto uncached = [&](double now) {
        AgentStateFile fresh(m_dir.path().toStdString());
        return rendered(fresh, now);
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

    // m_cache lives through all the steps, so their order is part of the test: `now` moves out of
    // a limit and back in, to catch a kept reply served beyond its limits on either side. For
    // example, at +30.5 the flights are past +30 and at +29 valid again; at +23.5 the second
    // aircraft was observed 2.5 seconds ahead, more than the 2 allowed; at +48 the file is 20
    // seconds old, and at +22.5 it is written 5.5 seconds ahead.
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
             // Extends the validity to +60, since with +30 the whole flights reading would be
             // stale at +45.5 and hide that only the first aircraft is too old.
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
             // "ten" and "two" have the same length, so once the time is put back the file has the
             // inode, size and modification time it had a step before.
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
        const auto kept = rendered(m_cache, step.now);
        // ASSERT rather than EXPECT, because the lines below dereference one side on the strength
        // of the other's verdict.
        ASSERT_EQ(kept.has_value(), expected.has_value()) << step.step;
        if (expected)
            EXPECT_EQ(*kept, *expected) << step.step;
        else
            EXPECT_EQ(kept.error(), expected.error()) << step.step;
    }
}

// The sessions are checked with the file but built only when asked for: get_status's
// reply never holds them, load gives them as the file holds them, and a file whose
// sessions do not parse is refused whole.
TEST_F(StateCache, BuildsTheSessionsOnlyForLoad) {
    QJsonObject withThreads = state(u"one"_s);
    withThreads["threads"_L1] = QJsonArray{QJsonObject{{"id"_L1, "a"_L1}, {"totalTokens"_L1, 120000}},
                                           QJsonObject{{"id"_L1, "b"_L1}, {"status"_L1, "waiting"_L1}}};
    replace(withThreads);
    touch(0);
    // The status comes first, so load then has to build the sessions from the reading already
    // made, and reads() stays at 1.
    const auto status = rendered(m_cache, kNow);
    ASSERT_TRUE(status.has_value());
    EXPECT_NE(status->find("health"), std::string::npos);
    EXPECT_EQ(status->find("threads"), std::string::npos);
    EXPECT_EQ(status->find("totalTokens"), std::string::npos);
    const auto first = loaded(m_cache, kNow);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->value("threads"_L1), withThreads.value("threads"_L1));
    EXPECT_EQ(loaded(m_cache, kNow)->value("threads"_L1), withThreads.value("threads"_L1));
    EXPECT_EQ(m_cache.reads(), 1u);

    // Without sessions, none are made up.
    replace(state(u"two"_s));
    touch(1);
    EXPECT_FALSE(loaded(m_cache, kNow)->contains("threads"_L1));

    // Sessions that break the JSON rules refuse the file, as before.
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QByteArray bytes = QJsonDocument(withThreads).toJson(QJsonDocument::Compact);
    // JSON allows no leading zero, so this one digit makes the sessions invalid and leaves the
    // rest of the file intact.
    bytes.replace("120000", "0120000");
    file.write(bytes);
    file.close();
    touch(2);
    EXPECT_EQ(health(), QString::fromStdString(notRunningMessage()));
    // get_status does not show the sessions, yet it is refused too: their check belongs to
    // accepting the file at all.
    EXPECT_FALSE(rendered(m_cache, kNow).has_value());
}

TEST_F(StateCache, RendersAnUnchangedAnswerOnce) {
    writeInPlace(state(u"one"_s, kNow + 10));
    touch(0);
    const auto first = rendered(m_cache, kNow);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(rendered(m_cache, kNow + 5), first);
    EXPECT_EQ(m_cache.renders(), 1u);
    const auto later = rendered(m_cache, kNow + 15);  // the flights turned stale
    ASSERT_TRUE(later.has_value());
    EXPECT_NE(*later, *first);
    // The quotation marks are searched for with their backslashes, because the reply carries the
    // state as JSON text inside a JSON string.
    EXPECT_NE(later->find(R"(\"status\":\"stale\")"), std::string::npos) << *later;
    EXPECT_EQ(m_cache.renders(), 2u);
    EXPECT_EQ(m_cache.reads(), 1u);
}

// However the flights reading is written (white space, escapes, repeated keys, brackets
// and quotation marks inside texts, members it does not know), it answers as its plain
// form does, and a reading of the wrong shape answers as no reading.
TEST_F(StateCache, ReadsTheFlightsAsTheirPlainForm) {
    // The record was observed 10 seconds before kNow and the flights hold until 30 seconds after
    // it, so age and validity leave the record in place and only the written form is at test.
    const std::string plane =
        R"({"direction":"north","distanceKm":2.5,"hex":"abc123","identity":"ABC1","observedAt":1797240590})";
    const std::string plain = R"({"aircraft":[)" + plane + R"(],"partial":true,"status":"live","validUntil":1797240630})";
    // The answer expected for flights of the wrong shape. They do not refuse the file; they count
    // as disabled.
    const std::string none = R"({"status":"disabled"})";
    // The numbers in other forms come to the plain ones: 1.79724063e9 is 1797240630 and 25e-1 is
    // 2.5. A null aircraft member answers as an empty list, but an object in its place as `none`.
    const struct {
        const char* name;
        std::string flights;
        std::string same;  // the plain form it answers as
    } cases[] = {
        {"spaced",
         " { \"status\" : \"live\" ,\n\t\"validUntil\" : 1797240630 , \"partial\" : true , \"aircraft\" : [ { \"hex\" : "
         "\"abc123\" , \"identity\" : \"ABC1\" , \"distanceKm\" : 2.5 , \"direction\" : \"north\" , \"observedAt\" : "
         "1797240590 } ] } ",
         plain},
        {"escaped keys and texts",
         R"({"\u0073tatus":"l\u0069ve","validUntil":1797240630,"partial":true,"aircraft":[{"hex":"abc123","identity":"ABC\u0031","distanceKm":2.5,"direction":"north","observedAt":1797240590}]})",
         plain},
        {"repeated keys, the last counts",
         R"({"status":"stale","status":"live","validUntil":1,"validUntil":1797240630,"partial":true,"aircraft":[],"aircraft":[{"hex":"x","hex":"abc123","identity":"ABC1","distanceKm":9,"distanceKm":2.5,"direction":"north","observedAt":1797240590}]})",
         plain},
        {"unknown members with brackets and quotes in texts",
         R"({"note":"a } ] \" [ {","extra":[{"a":[1,{"b":"]"}]}],"status":"live","validUntil":1797240630,"partial":true,"aircraft":[{"hex":"abc123","tag":{"x":"}\\"},"identity":"ABC1","distanceKm":2.5,"direction":"north","observedAt":1797240590,"more":[[],{}]}]})",
         plain},
        {"numbers in other forms", R"({"status":"live","validUntil":1.79724063e9,"partial":true,"aircraft":[{"hex":"abc123","identity":"ABC1","distanceKm":25e-1,"direction":"north","observedAt":1797240590.0}]})",
         plain},
        {"nulls for optional members",
         R"({"status":"live","validUntil":1797240630,"partial":true,"aircraft":[{"hex":"abc123","identity":"ABC1","distanceKm":2.5,"direction":"north","observedAt":1797240590,"type":null,"altitudeFeet":null}]})",
         plain},
        {"aircraft null", R"({"status":"live","validUntil":1797240630,"partial":true,"aircraft":null})",
         R"({"aircraft":[],"partial":true,"status":"live","validUntil":1797240630})"},
        {"an aircraft not an object", R"({"status":"live","validUntil":1797240630,"aircraft":[[1]]})", none},
        {"aircraft not an array", R"({"status":"live","validUntil":1797240630,"aircraft":{"hex":"a"}})", none},
        {"a text of the wrong type", R"({"status":"live","validUntil":1797240630,"aircraft":[{"hex":1,"identity":"A","distanceKm":1,"direction":"n","observedAt":1797240590}]})", none},
        {"a number of the wrong type", R"({"status":"live","validUntil":"soon"})", none},
        {"partial not a boolean", R"({"status":"live","validUntil":1797240630,"partial":"yes"})", none},
        {"status unknown", R"({"status":"flying"})", none},
        {"not an object", R"(["live"])", none},
    };
    // EXPECT and not ASSERT, as this lambda returns a value and ASSERT returns without one. A new
    // reader each time keeps the two replies of a case from sharing anything kept, so the file
    // needs no touch.
    const auto reply = [&](const std::string& flights) {
        QFile file(path());
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray::fromStdString(R"({"enabled":true,"flights":)" + flights + R"(,"writtenAt":1797240600})"));
        file.close();
        AgentStateFile fresh(m_dir.path().toStdString());
        return rendered(fresh, kNow);
    };
    for (const auto& c : cases) {
        const auto expected = reply(c.same);
        const auto actual = reply(c.flights);
        ASSERT_TRUE(expected.has_value()) << c.name;
        ASSERT_TRUE(actual.has_value()) << c.name << ": " << actual.error();
        EXPECT_EQ(*actual, *expected) << c.name;
    }
}

// A reading of flights without aircraft, after one with them, shows none.
TEST_F(StateCache, ShowsNoAircraftOfTheReadingBefore) {
    const auto write = [&](const std::string& flights) {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray::fromStdString(R"({"enabled":true,"flights":)" + flights + R"(,"writtenAt":1797240600})"));
    };
    const std::string plane =
        R"({"direction":"north","distanceKm":2.5,"hex":"abc123","identity":"ABC1","observedAt":1797240590})";
    for (const std::string without : {R"({"status":"live","validUntil":1797240630})",
                                      R"({"partial":true,"status":"live","validUntil":1797240630})"}) {
        write(R"({"aircraft":[)" + plane + R"(],"partial":false,"status":"live","validUntil":1797240630})");
        // The stamps 1 and 2 alternate, so each rewrite is a change to m_cache and both are old
        // enough to be kept.
        touch(1);
        const auto before = rendered(m_cache, kNow);
        ASSERT_TRUE(before.has_value());
        // Shows that there was an aircraft to leave behind; without this the last check could pass
        // on an empty reading.
        ASSERT_NE(before->find("abc123"), std::string::npos);
        write(without);
        touch(2);
        const auto after = rendered(m_cache, kNow);
        AgentStateFile fresh(m_dir.path().toStdString());
        const auto expected = rendered(fresh, kNow);
        ASSERT_TRUE(after.has_value() && expected.has_value()) << without;
        EXPECT_EQ(*after, *expected) << without;
        EXPECT_EQ(after->find("abc123"), std::string::npos) << without;
    }
}

}  // namespace
}  // namespace quillmoor::mcp::server
