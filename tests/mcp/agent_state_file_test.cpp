#include <ctime>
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
    QTemporaryDir m_dir;
    AgentStateFile m_cache{m_dir.path().toStdString()};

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
    ASSERT_EQ(::mkfifo(name.constData(), 0600), 0);  // opened without blocking, refused
    EXPECT_EQ(health(), QString::fromStdString(notRunningMessage()));
    ASSERT_TRUE(QFile::remove(path()));
    replace(state(u"three"_s));
    touch(3);
    EXPECT_EQ(health(), u"three"_s);

    QByteArray tooLarge = QJsonDocument(state(u"four"_s)).toJson(QJsonDocument::Compact);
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

// Changed in place across page boundaries, the same inode read on: each reading is the
// file as it is, grown past what was read before or shrunk below it.
TEST_F(StateCache, ReadsAFileGrownAndShrunkInPlaceAcrossPages) {
    int second = 0;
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
        const auto state = loaded(m_cache, now);
        return state ? state->value("flights"_L1).toObject() : QJsonObject();
    };
    EXPECT_EQ(flights(kNow)["status"_L1], "live"_L1);
    EXPECT_EQ(flights(kNow)["aircraft"_L1].toArray().size(), 1);
    EXPECT_EQ(flights(kNow + 15), (QJsonObject{{"status"_L1, "stale"_L1}, {"aircraft"_L1, QJsonArray()}, {"partial"_L1, false}}));
    EXPECT_EQ(health(kNow + 20), QString::fromStdString(staleMessage()));
    EXPECT_EQ(health(kNow - 5.001), QString::fromStdString(staleMessage()));
    EXPECT_EQ(health(kNow + 19), u"one"_s);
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
        const auto kept = rendered(m_cache, step.now);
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
    bytes.replace("120000", "0120000");
    file.write(bytes);
    file.close();
    touch(2);
    EXPECT_EQ(health(), QString::fromStdString(notRunningMessage()));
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
    EXPECT_NE(later->find(R"(\"status\":\"stale\")"), std::string::npos) << *later;
    EXPECT_EQ(m_cache.renders(), 2u);
    EXPECT_EQ(m_cache.reads(), 1u);
}

// The flights reading is split from the checked file without being read again: however
// it is written (white space, escapes, repeated keys, brackets and quotation marks inside
// texts, members it does not know), it answers as its plain form does, and a reading of
// the wrong shape answers as no reading.
TEST_F(StateCache, ReadsTheFlightsAsTheirPlainForm) {
    const std::string plane =
        R"({"direction":"north","distanceKm":2.5,"hex":"abc123","identity":"ABC1","observedAt":1797240590})";
    const std::string plain = R"({"aircraft":[)" + plane + R"(],"partial":true,"status":"live","validUntil":1797240630})";
    const std::string none = R"({"status":"disabled"})";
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

// A reading of flights without aircraft, after one with them, shows none: the room kept
// for the aircraft from one reading to the next holds nothing of the last.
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
        touch(1);
        const auto before = rendered(m_cache, kNow);
        ASSERT_TRUE(before.has_value());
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

// The get_status text, written from the bytes of the file (numbers and texts copied where
// they stand as the writer writes them), equals the state as built and written by the
// general writer, for aircraft records and members written in every form the reader takes.
TEST_F(StateCache, StatusTextsEqualTheStateAsBuilt) {
    const std::string records[] = {
        R"({"direction":"north","distanceKm":2.5,"hex":"abc123","identity":"ABC1","observedAt":1797240590.6746764})",
        R"({"observedAt":1797240590.334041,"hex":"abc123","identity":"ABC1","direction":"north","distanceKm":2.50})",
        R"({"hex":"a\/b\u00e9\"c\\","identity":"\uFEFFID","direction":"\ud800n","distanceKm":-0,"observedAt":1797240590})",
        "{\"hex\":\"\xEF\xBB\xBF" "bom\",\"identity\":\"x/y\",\"direction\":\"\\t\",\"distanceKm\":-0.0,\"observedAt\":1.79724059e9}",
        R"({"\u0068ex":"esc","identity":"K","direction":"s","distanceKm":1e-4,"observedAt":1797240590.0})",
        R"({"hex":"dup","hex":"dup2","identity":"K","identity":"L","direction":"w","distanceKm":0.0001,"distanceKm":0.001,"observedAt":179724059e1})",
        R"({"hex":"u","x":{"a":[1,{"b":"}]"}]},"identity":"K","y":[],"direction":"e","distanceKm":12345678901234567,"observedAt":1797240599.9999997,"z":"\""})",
        " { \"hex\" : \"sp\" ,\n\t\"identity\" : \"K\" , \"direction\" : \"n\" , \"distanceKm\" : 3.25 , \"observedAt\" : 1797240590.1 } ",
        R"({"hex":"opt","identity":"K","direction":"n","distanceKm":1,"observedAt":1797240590,"type":null,"registration":"G-ABCD","routeHint":"LHR\/JFK","altitudeFeet":35000})",
        R"({"hex":"alt","identity":"K","direction":"n","distanceKm":1,"observedAt":1797240590,"altitudeFeet":3.5e4,"type":"B738","routeHint":null})",
        R"({"hex":"alt2","identity":"K","direction":"n","distanceKm":4503599627370495.5,"observedAt":1797240590.0000003,"altitudeFeet":-1250.75})",
        R"({"hex":"old","identity":"K","direction":"n","distanceKm":1,"observedAt":1797240500.25})",
    };
    std::string list;
    for (const std::string& record : records)
        list += (list.empty() ? "" : ",") + record;
    const std::string flights[] = {
        R"({"aircraft":[)" + list + R"(],"partial":true,"status":"live","validUntil":1797240630.6746764})",
        R"({"validUntil":1797240630.00,"status":"l\u0069ve","aircraft":[)" + list + R"(]})",
        R"({"status":"live","validUntil":1797240500.5,"aircraft":[)" + list + R"(]})",
        R"({"status":"stale","aircraft":[)" + list + R"(]})",
    };
    const std::string others[] = {
        R"("cpuPercent":37.5,"memoryPercent":62.50,"sampledAt":1797240590.334041,"temperatureCelsius":61.0)",
        R"("health":"a\/b \u00e9","zeta":[1.5,-0,1e2,{"b":1,"a":2}],"alpha":null,"alpha":"twice")",
    };
    const double now = kNow + 0.5;
    int withAircraft = 0;
    for (const std::string& reading : flights) {
        for (const std::string& other : others) {
            QFile file(path());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(QByteArray::fromStdString(R"({"writtenAt":1797240600.25,"enabled":true,"flights":)" + reading +
                                                 "," + other + R"(,"threads":[{"id":"t"}]})"));
            file.close();
            AgentStateFile fresh(m_dir.path().toStdString());
            const auto reply = rendered(fresh, now);
            auto state = fresh.load(now);
            ASSERT_TRUE(reply.has_value()) << reading << ": " << reply.error();
            ASSERT_TRUE(state.has_value()) << reading;
            state->remove("threads");
            std::string expected = R"("jsonrpc":"2.0","result":{"content":[{"text":")";
            writeJsonEscaped(expected, toJson(*state, true));
            expected += R"(","type":"text"}]}})";
            EXPECT_EQ(*reply, expected) << reading << " with " << other;
            withAircraft += reply->find(R"(\"hex\":\"opt\")") != std::string::npos ? 1 : 0;
        }
    }
    EXPECT_EQ(withAircraft, 4);  // the live readings show their fresh aircraft
}

// An answer appended straight to the reply (a reading changed just now, read again by
// every call) or through the kept one (a settled file) equals statusTail's, refusals too.
TEST_F(StateCache, AppendedAnswersEqualStatusTails) {
    QJsonObject off = state(u"off"_s);
    off["enabled"_L1] = false;
    const QJsonObject states[] = {state(u"one"_s, kNow + 30), state(u"two"_s, kNow - 5), off};
    for (const QJsonObject& written : states) {
        for (const bool settled : {false, true}) {
            writeInPlace(written);
            if (settled)
                touch(0);
            for (const double now : {kNow, kNow + 10, kNow + 60}) {
                AgentStateFile reference(m_dir.path().toStdString());
                const auto expected = rendered(reference, now);
                for (int call = 0; call < 2; ++call) {
                    std::string out = "before";
                    const auto refused = m_cache.appendStatusTail(now, out);
                    ASSERT_EQ(refused.has_value(), !expected.has_value()) << now;
                    EXPECT_EQ(out, "before" + expected.value_or("")) << now;
                    if (refused) {
                        EXPECT_EQ(*refused, expected.error());
                    }
                }
            }
        }
    }
    ::unlink(QFile::encodeName(path()).constData());
    std::string out = "before";
    EXPECT_TRUE(m_cache.appendStatusTail(kNow, out).has_value());
    EXPECT_EQ(out, "before");
}

// The members written as the writer writes them are copied from the file in runs where
// they lie side by side: the text equals the state as built, for members in every form
// that breaks a run (escaped or byte-order-marked keys, white space, members out of order
// or repeated, values not in the writer's form, the sessions between them).
TEST_F(StateCache, StatusMembersCopiedInRunsEqualTheStateAsBuilt) {
    const std::string others[] = {
        R"("a/b":"c/d","connected":true,"connection":"Live","demo":false,"fleet":[],"x":{"a":[1,"]"]})",
        R"("b":1,"a":2,"c":[],"c":{},"d":"q\"q","e":"\\")",
        "\"\xEF\xBB\xBF" "bom\":1,\"plain\":2,\"\xEF\xBB\xBF" "\":3,\"tail\":\"\xEF\xBB\xBF" "t\"",
        R"("k\u0065y":1,"key2":2,"k\/3":"x","key4":4)",
        "\"x\" :1,\"y\": 2,\"z\":3 ,\"w\":4\n,\t\"v\":[ ],\"u\":5",
        "\"caf\xC3\xA9\":\"\xE4\xB8\xAD\",\"\xED\x9F\xBF\":1,\"\xF0\x9F\x9A\x80\":\"\xF0\x9F\x9A\x80\"",
        R"("zz":1,"threads":[],"zzz":2,"zzzz":3)",
        "\"\xEF\xBB\xBF" "threads\":[1],\"after\":true,\"before\":false",
        R"("a":1.0,"b":2.5,"c":-0,"d":1e2,"e":"\/","f":7,"g":1797240590.1234567,"h":0.30000000000000004)",
        R"("":1,"fa":2,"flights0":3,"flight":4,"fm":5,"fl\u0069ghtz":6)",
        R"("m":12345678901234567,"n":-9223372036854775808,"o":123456789012345678,"p":[[[{}]]])",
        R"("cpuPercent":37.5,"memoryPercent":62.50,"sampledAt":1797240590.334041,"temperatureCelsius":61.0)",
        // numbers not in the writer's form, written again from what they read as
        R"("a":61.0,"b":5.000,"c":-0.0,"d":0.50,"e":1797240600.10,"f":-0,"g":0.0,"h":-61.250,"i":0.5e0)",
        R"("a":9007199254740992.0,"b":9007199254740993.0,"c":-9007199254740993.0,"d":123456789012345678.0)",
        R"("a":4503599627370495.50,"b":0.100000000000000005551,"c":1e2,"d":1.5E-3,"e":12345678901234567890)",
        R"("a":0.30000000000000004000,"b":1797240600.6746764000,"c":99999999999999999.0,"d":-1.0e0)",
    };
    const std::string flights =
        R"({"aircraft":[{"direction":"n","distanceKm":2.5,"hex":"a/b","identity":"K","observedAt":1797240600}],)"
        R"("partial":false,"status":"live","validUntil":1797240630})";
    const double now = kNow + 0.5;
    for (const std::string& other : others) {
        // The members out of the writer's order, and in it (side by side in the file).
        const std::string files[] = {
            R"({"writtenAt":1797240600.25,"enabled":true,"flights":)" + flights + "," + other +
                R"(,"threads":[{"id":"t"}]})",
            "{" + other + R"(,"enabled":true,"flights":)" + flights +
                R"(,"threads":[{"id":"t"}],"writtenAt":1797240600.25})",
            R"({"enabled":true,"flights":)" + flights + "," + other + R"(,"writtenAt":1797240600.25})",
        };
        for (const std::string& bytes : files) {
            QFile file(path());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(QByteArray::fromStdString(bytes));
            file.close();
            AgentStateFile fresh(m_dir.path().toStdString());
            const auto reply = rendered(fresh, now);
            auto state = fresh.load(now);
            ASSERT_TRUE(reply.has_value()) << bytes << ": " << reply.error();
            ASSERT_TRUE(state.has_value()) << bytes;
            state->remove("threads");
            std::string expected = R"("jsonrpc":"2.0","result":{"content":[{"text":")";
            writeJsonEscaped(expected, toJson(*state, true));
            expected += R"(","type":"text"}]}})";
            EXPECT_EQ(*reply, expected) << bytes;
            EXPECT_NE(reply->find(R"(\"hex\":\"a\\\/b\")"), std::string::npos) << bytes;
        }
    }
}

}  // namespace
}  // namespace quillmoor::mcp::server
