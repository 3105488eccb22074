/*
 * Tests how data left on disk is taken in: small JSON cards in a folder, which become events, and
 * the single activity file, which is loaded or moved aside. Each fixture owns a new temporary
 * directory, so a test writes real files, links and pipes there before it calls the reader. The
 * current time is passed in as a number and file times are set by hand. The card tests check both
 * the returned events and what remains in the folder, because reading a card also uses it up.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUuid>

#include "core/foundation/private_files.h"
#include "app/store/quillmoor_stored_data.h"

using namespace quillmoor;
namespace Data = quillmoor::QuillmoorStoredData;

namespace {

constexpr double kStoredNow = 1'700'000'000;

QString uuidName() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".json");
}

// Passing std::nullopt leaves the detail key out, while an empty QString writes it as an empty
// string. The reader treats the two differently: a missing detail is refused, an empty one is
// accepted.
QByteArray card(double createdAt, const QString& title = QStringLiteral("Build done"),
                std::optional<QString> detail = QStringLiteral("All green")) {
    QJsonObject object{{QStringLiteral("createdAt"), createdAt}, {QStringLiteral("title"), title}};
    if (detail)
        object.insert(QStringLiteral("detail"), *detail);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// ASSERT_TRUE here returns from put() alone, so the calling test goes on after a failed open. The
// file is flushed and closed on return, before the caller reads it.
void put(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class CardFolder : public ::testing::Test {
protected:
    // The default argument is evaluated at each call, so cards added without a name get a UUID
    // each and do not overwrite one another.
    QString add(const QByteArray& bytes, QString name = uuidName()) {
        put(m_dir.path() + u'/' + name, bytes);
        return name;
    }
    QList<QuillmoorEvent> read(double now = kStoredNow) { return Data::readCards(m_dir.path(), now, m_stuck); }
    // QFileInfo::exists() follows links and says false for one whose target is gone, so a link is
    // looked for separately.
    bool exists(const QString& name) const { return QFileInfo::exists(m_dir.path() + u'/' + name) ||
                                                    QFileInfo(m_dir.path() + u'/' + name).isSymLink(); }

    QTemporaryDir m_dir;
    QSet<QString> m_stuck;
};

TEST_F(CardFolder, TakesTwentyCardsPerReadAndTheRestNextTime) {
    for (int i = 0; i < 25; ++i)
        add(card(kStoredNow));
    EXPECT_EQ(read().size(), 20);
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files).size(), 5);
    EXPECT_EQ(read().size(), 5);
    EXPECT_TRUE(QDir(m_dir.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(CardFolder, AcceptedCardBecomesAnAmbientEventNamedByItsFile) {
    const QString name = add(card(kStoredNow - 2, QStringLiteral("  "), QString()));
    const auto events = read();
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].id, name);
    EXPECT_EQ(events[0].kind, QuillmoorEventKind::completed);
    EXPECT_EQ(events[0].title, QStringLiteral("  "));
    EXPECT_EQ(events[0].occurredAt, kStoredNow - 2);
    EXPECT_FALSE(events[0].threadID || events[0].agent || events[0].symbol || events[0].crown || events[0].curtained);
    EXPECT_FALSE(exists(name));
}

TEST_F(CardFolder, OtherNamesAreNeitherReadNorDeleted) {
    const QString upper = QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".JSON");
    const QString text = QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".txt");
    // All three files hold a card that would pass, so the name is the only ground for passing them
    // over. The suffix is case-sensitive, as the .JSON file shows.
    for (const QString& name : {QStringLiteral("notes.json"), upper, text})
        add(card(kStoredNow), name);
    EXPECT_TRUE(read().isEmpty());
    EXPECT_TRUE(exists(QStringLiteral("notes.json")) && exists(upper) && exists(text));
}

TEST_F(CardFolder, RefusedCardsAreDeletedWithoutAnEvent) {
    struct Case {
        const char* what;
        QByteArray bytes;
        bool accepted;
    };
    QByteArray padded = card(kStoredNow);
    padded.insert(padded.size() - 1, QByteArray(4096 - padded.size() - 10, ' ') + ",\"x\":\"\"");
    padded = padded.left(4096);
    padded.chop(1);
    padded.append('}');
    // Each of these is one UTF-16 unit but three bytes in UTF-8. 120 of them make 360 bytes and
    // still pass, so the title limit counts characters and not bytes.
    const QString emoji = QString(120, QChar(0x263A));
    // A card 5 s ahead is still accepted, while one 60 s old is already refused. The tab and
    // escape rows need replace() because toJson() would write valid escapes by itself. The
    // 4097-byte row is padded with trailing spaces, which JSON allows, so its size is what gets it
    // refused.
    const Case cases[] = {
        {"4 s ahead", card(kStoredNow + 4), true},
        {"5 s ahead", card(kStoredNow + 5), true},
        {"5.1 s ahead", card(kStoredNow + 5.1), false},
        {"59.9 s old", card(kStoredNow - 59.9), true},
        {"60 s old", card(kStoredNow - 60), false},
        {"title of 120 characters", card(kStoredNow, emoji), true},
        {"title of 121 characters", card(kStoredNow, QString(121, u'a')), false},
        {"detail missing", card(kStoredNow, QStringLiteral("t"), std::nullopt), false},
        {"detail of 501", card(kStoredNow, QStringLiteral("t"), QString(501, u'd')), false},
        {"createdAt as text", R"({"createdAt":"1700000000","title":"t","detail":""})", false},
        {"detail as number", R"({"createdAt":1700000000,"title":"t","detail":3})", false},
        {"array", "[1,2]", false},
        // The strict reader refuses what QJsonDocument lets through.
        {"byte-order mark", "\xEF\xBB\xBF" + card(kStoredNow), false},
        {"raw tab in the title", card(kStoredNow, QStringLiteral("a\tb")).replace("\\t", "\t"), false},
        {"unknown escape in the title", card(kStoredNow, QStringLiteral("a_b")).replace("a_b", "a\\qb"), false},
        {"not json", "{", false},
        {"4097 bytes", card(kStoredNow) + QByteArray(4097 - card(kStoredNow).size(), ' '), false},
    };
    for (const Case& c : cases) {
        const QString name = add(c.bytes);
        EXPECT_EQ(read().size(), c.accepted ? 1 : 0) << c.what;
        // Accepted or refused, the file is gone after the read. Each case therefore starts with an
        // empty folder, and a count of 1 can only come from its own card.
        EXPECT_FALSE(exists(name)) << c.what;
    }
    // Exactly 4096 bytes passes.
    const QByteArray full = card(kStoredNow) + QByteArray(4096 - card(kStoredNow).size(), ' ');
    ASSERT_EQ(full.size(), 4096);
    add(full);
    EXPECT_EQ(read().size(), 1);
}

TEST_F(CardFolder, LinksAndFifosAreRefusedWithoutTouchingWhatTheyPointAt) {
    QTemporaryDir elsewhere;
    const QString target = elsewhere.path() + QStringLiteral("/target.json");
    put(target, card(kStoredNow));
    const QString link = uuidName();
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(m_dir.path() + u'/' + link).constData()), 0);
    const QString fifo = uuidName();
    // Opening a FIFO for reading normally blocks until a writer appears, and none does here, so a
    // plain blocking open would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(m_dir.path() + u'/' + fifo).constData(), 0600), 0);

    EXPECT_TRUE(read().isEmpty());  // returns at once: the FIFO is not waited on
    EXPECT_FALSE(exists(link));
    EXPECT_FALSE(exists(fifo));
    EXPECT_TRUE(QFileInfo::exists(target));
}

TEST_F(CardFolder, CardsThatCannotBeDeletedDoNotBlockLaterOnes) {
    // A folder with a card's name cannot be unlinked.
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(QDir(m_dir.path()).mkdir(uuidName()));
    EXPECT_TRUE(read().isEmpty());
    add(card(kStoredNow));
    // One read takes at most twenty cards, and the twenty folders alone could fill that share
    // every time. The new card is sure to be reached only if entries that failed before are passed
    // over.
    EXPECT_EQ(read().size(), 1);
}

// Sets a file's modification time, without following a link.
void changedAt(const QString& path, double seconds) {
    const timespec when{time_t(seconds), long((seconds - double(time_t(seconds))) * 1e9)};
    const timespec times[2] = {when, when};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// Cards a killed MCP server left half-written are never read as cards; the reader and
// the sweep remove those untouched for a minute, and nothing else.
TEST_F(CardFolder, HalfWrittenCardsOfAKilledServerAreRemovedOnceAMinuteOld) {
    const auto temporary = []() -> QString {
        return u'.' + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".json.tmp");
    };
    const struct {
        const char* what;
        double age;
        bool removed;
    } cases[] = {{"a minute old", 60, true}, {"two minutes old", 120, true}, {"half a minute old", 30, false}};
    for (const bool sweep : {false, true}) {
        QStringList names;
        for (const auto& c : cases) {
            names << add(card(kStoredNow), temporary());
            // The time is set after the write, because writing would move it back to the real
            // clock.
            changedAt(m_dir.path() + u'/' + names.last(), kStoredNow - c.age);
        }
        // The folder and the .notes file are both two minutes old, so age is not what saves them:
        // the first is not a regular file and the second has no UUID in its name.
        const QString folder = temporary();
        ASSERT_TRUE(QDir(m_dir.path()).mkdir(folder));
        changedAt(m_dir.path() + u'/' + folder, kStoredNow - 120);
        const QString other = add(card(kStoredNow), QStringLiteral(".notes.json.tmp"));
        changedAt(m_dir.path() + u'/' + other, kStoredNow - 120);

        // The sweep returns how many files it removed: the 60 s and the 120 s one, hence 2. A read
        // only shows that no temporary became an event.
        if (sweep)
            EXPECT_EQ(Data::sweepCardTemporaries(m_dir.path(), kStoredNow), 2);
        else
            EXPECT_TRUE(read().isEmpty());
        for (qsizetype i = 0; i < names.size(); ++i)
            EXPECT_EQ(exists(names[i]), !cases[i].removed) << cases[i].what << (sweep ? " (sweep)" : " (read)");
        EXPECT_TRUE(exists(folder));
        EXPECT_TRUE(exists(other));
        // The second pass needs an empty folder at the same path, as both the reader and the sweep
        // are given m_dir.path().
        ASSERT_TRUE(QDir(m_dir.path()).removeRecursively() && QDir().mkpath(m_dir.path()));
    }
}

TEST(CardReading, MissingFolderGivesNothingAndCreatesNothing) {
    QTemporaryDir dir;
    QSet<QString> stuck;
    EXPECT_TRUE(Data::readCards(dir.path() + QStringLiteral("/inbox"), kStoredNow, stuck).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/inbox")));
}

class ActivityFile : public ::testing::Test {
protected:
    QString path(const char* name) const { return m_dir.path() + u'/' + QLatin1StringView(name); }
    QTemporaryDir m_dir;
};

TEST_F(ActivityFile, MissingFileLoadsNothingAndSetsNothingAside) {
    const auto load = Data::loadActivity(path("activity.json"));
    EXPECT_EQ(load.outcome, Data::ActivityLoad::Outcome::missing);
    EXPECT_FALSE(QFileInfo::exists(path("activity.unreadable.json")));
}

TEST_F(ActivityFile, ReadableFileLoads) {
    ActivityHistory history;
    history.ingest(quillmoor::Snapshot::placeholder(kStoredNow), QStringLiteral("@this-mac"));
    put(path("activity.json"), history.encode());
    const auto load = Data::loadActivity(path("activity.json"));
    ASSERT_EQ(load.outcome, Data::ActivityLoad::Outcome::loaded);
    EXPECT_EQ(load.history->encode(), history.encode());
}

TEST_F(ActivityFile, SecondUnreadableFileKeepsTheFirstSetAside) {
    put(path("activity.json"), "{");
    EXPECT_EQ(Data::loadActivity(path("activity.json")).outcome, Data::ActivityLoad::Outcome::setAside);
    // The first load has moved the file away, so this creates a new one. It must take the next
    // name, with -2, instead of overwriting the earlier copy.
    put(path("activity.json"), "{ also broken");
    EXPECT_EQ(Data::loadActivity(path("activity.json")).outcome, Data::ActivityLoad::Outcome::setAside);

    EXPECT_FALSE(QFileInfo::exists(path("activity.json")));
    QFile first(path("activity.unreadable.json"));
    QFile second(path("activity.unreadable-2.json"));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly) && second.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), QByteArray("{"));
    EXPECT_EQ(second.readAll(), QByteArray("{ also broken"));
}

TEST_F(ActivityFile, FileOfSixteenMebibytesIsSetAsideUnread) {
    QFile file(path("activity.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file is brought to exactly kActivityMaxBytes, so a file at the limit itself is already
    // set aside.
    ASSERT_TRUE(file.resize(Data::kActivityMaxBytes));
    file.close();
    EXPECT_EQ(Data::loadActivity(path("activity.json")).outcome, Data::ActivityLoad::Outcome::setAside);
    EXPECT_TRUE(QFileInfo::exists(path("activity.unreadable.json")));
}

TEST_F(ActivityFile, FileThatCannotBeOpenedIsLeftAndProtected) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    put(path("activity.json"), "{}");
    // Mode 0 stops the file from being opened, but renaming depends on the directory and would
    // still work. The loader therefore has to leave the file in place by its own choice when it
    // cannot open it.
    ASSERT_EQ(::chmod(QFile::encodeName(path("activity.json")).constData(), 0), 0);
    const auto load = Data::loadActivity(path("activity.json"));
    EXPECT_EQ(load.outcome, Data::ActivityLoad::Outcome::unavailable);
    EXPECT_TRUE(load.protectsFile());
    EXPECT_TRUE(QFileInfo::exists(path("activity.json")));
}

}  // namespace

namespace {

TEST(ActivitySetAside, WhenNoFreeNameIsLeftTheFileStaysAndIsProtected) {
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/activity.json");
    // Attempts count from 1, and all 32 names are taken before the loader runs. With none free it
    // must neither overwrite an older copy nor lose the current file.
    for (int attempt = 1; attempt <= 32; ++attempt)
        put(Data::setAsideName(path, attempt), "older");
    put(path, "{");
    const auto load = Data::loadActivity(path);
    EXPECT_EQ(load.outcome, Data::ActivityLoad::Outcome::unavailable);
    EXPECT_TRUE(load.protectsFile());
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("{"));
}

}  // namespace
