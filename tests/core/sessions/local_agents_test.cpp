#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include "core/sessions/local_agents.h"
#include "support/temp_home.h"

namespace quillmoor::local_agents_test {
namespace {

using Environment = QHash<QString, QString>;

const QString kHome = QStringLiteral("/home/ada");

TEST(AgentHomes, FollowTheAgentsVariablesAndFallBackToTheUsualFolders) {
    const QString claudeDefault = kHome + QStringLiteral("/.claude");
    const QString codexDefault = kHome + QStringLiteral("/.codex");
    const QString opencodeDefault = kHome + QStringLiteral("/.local/share/opencode");
    const struct {
        const char* name;
        Environment environment;
        QString claude;
        QString codex;
        QString opencode;
    } cases[] = {
        {"nothing set", {}, claudeDefault, codexDefault, opencodeDefault},
        {"unrelated variables", {{QStringLiteral("HOME"), QStringLiteral("/elsewhere")}},
         claudeDefault, codexDefault, opencodeDefault},
        {"blank values",
         {{QStringLiteral("CLAUDE_CONFIG_DIR"), QStringLiteral("   ")},
          {QStringLiteral("CODEX_HOME"), QString()},
          {QStringLiteral("XDG_DATA_HOME"), QStringLiteral("\t")}},
         claudeDefault, codexDefault, opencodeDefault},
        {"spaces of every kind trim to nothing",
         {{QStringLiteral("CLAUDE_CONFIG_DIR"), QStringLiteral("\u00A0\u3000\u2009\t ")}},
         claudeDefault, codexDefault, opencodeDefault},
        {"absolute values, standardised",
         {{QStringLiteral("CLAUDE_CONFIG_DIR"), QStringLiteral("/cfg/./claude/")},
          {QStringLiteral("CODEX_HOME"), QStringLiteral("/srv/a/../codex")},
          {QStringLiteral("XDG_DATA_HOME"), QStringLiteral("/data//share/../xdg")}},
         QStringLiteral("/cfg/claude"), QStringLiteral("/srv/codex"), QStringLiteral("/data/xdg/opencode")},
        {"tilde-slash expands to the home, after trimming",
         {{QStringLiteral("CLAUDE_CONFIG_DIR"), QStringLiteral("~/cfg")},
          {QStringLiteral("CODEX_HOME"), QStringLiteral("~/work/codex ")}},
         kHome + QStringLiteral("/cfg"), kHome + QStringLiteral("/work/codex"), opencodeDefault},
        {"tilde-slash alone is the home itself", {{QStringLiteral("CODEX_HOME"), QStringLiteral("~/")}},
         claudeDefault, kHome, opencodeDefault},
        {"a lone tilde or ~user stays a relative path",
         {{QStringLiteral("CLAUDE_CONFIG_DIR"), QStringLiteral("~other/cfg")},
          {QStringLiteral("CODEX_HOME"), QStringLiteral("~")}},
         QStringLiteral("~other/cfg"), QStringLiteral("~"), opencodeDefault},
        {"relative agent homes are kept relative",
         {{QStringLiteral("CLAUDE_CONFIG_DIR"), QStringLiteral("cfg/./claude")}},
         QStringLiteral("cfg/claude"), codexDefault, opencodeDefault},
        {"line breaks are not trimmed",
         {{QStringLiteral("CODEX_HOME"), QStringLiteral("/srv/codex\n")}},
         claudeDefault, QStringLiteral("/srv/codex\n"), opencodeDefault},
        {"relative XDG data home is ignored", {{QStringLiteral("XDG_DATA_HOME"), QStringLiteral("data")}},
         claudeDefault, codexDefault, opencodeDefault},
        {"XDG data home gets no tilde expansion", {{QStringLiteral("XDG_DATA_HOME"), QStringLiteral("~/data")}},
         claudeDefault, codexDefault, opencodeDefault},
        {"XDG data home is trimmed", {{QStringLiteral("XDG_DATA_HOME"), QStringLiteral(" /data\t")}},
         claudeDefault, codexDefault, QStringLiteral("/data/opencode")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const AgentHomes homes(c.environment, kHome);
        EXPECT_EQ(homes.claude, c.claude);
        EXPECT_EQ(homes.codex, c.codex);
        EXPECT_EQ(homes.opencode, c.opencode);
    }
}

TEST(AgentHomes, AcceptAHomeWithATrailingSlash) {
    const AgentHomes homes({{QStringLiteral("CODEX_HOME"), QStringLiteral("~/codex")}}, kHome + u'/');
    EXPECT_EQ(homes.claude, kHome + QStringLiteral("/.claude"));
    EXPECT_EQ(homes.codex, kHome + QStringLiteral("/codex"));
}

// A folder tree on the real file system under a temporary home.
class AgentSessionsOnDisk : public ::testing::Test {
protected:
    void makeFile(const QString& relative, const QByteArray& bytes = {}) {
        const QString path = m_home.path() + u'/' + relative;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    void makeFolder(const QString& relative) { ASSERT_TRUE(QDir().mkpath(m_home.path() + u'/' + relative)); }

    AgentHomes homes(const Environment& environment = {}) const { return AgentHomes(environment, m_home.path()); }

    testing::TempHome m_home;
};

TEST_F(AgentSessionsOnDisk, AnEmptyHomeHoldsNoSessions) {
    makeFolder(QStringLiteral(".claude/projects/empty-project"));
    makeFolder(QStringLiteral(".codex/sessions/2025/01/02"));
    makeFolder(QStringLiteral(".local/share/opencode"));
    EXPECT_FALSE(homes().sessionsFound());
}

TEST_F(AgentSessionsOnDisk, ClaudeSessionsAreJsonlFilesInAProjectFolder) {
    makeFile(QStringLiteral(".claude/projects/loose.jsonl"));
    makeFile(QStringLiteral(".claude/projects/-home-ada-app/notes.txt"));
    EXPECT_FALSE(homes().sessionsFound());

    makeFile(QStringLiteral(".claude/projects/-home-ada-app/1b2c.jsonl"), "{}\n");
    EXPECT_TRUE(homes().sessionsFound());
}

TEST_F(AgentSessionsOnDisk, ClaudeHomeComesFromItsVariable) {
    makeFile(QStringLiteral("cfg/projects/p/s.jsonl"));
    EXPECT_FALSE(homes().sessionsFound());
    EXPECT_TRUE(homes({{QStringLiteral("CLAUDE_CONFIG_DIR"), QStringLiteral("~/cfg")}}).sessionsFound());
}

TEST(AgentSessionsOnDiskCodex, StateDatabaseNeedsDigitsInItsName) {
    const struct {
        const char* file;
        bool found;
    } cases[] = {
        {"state_5.sqlite", true},
        {"state_123.sqlite", true},
        {"state_x.sqlite", false},
        {"state_.sqlite", false},
        {"state_5a.sqlite", false},
        {"state_5.sqlite-wal", false},
        {"xstate_5.sqlite", false},
        {"state_\u0665.sqlite", false},  // an Arabic-Indic digit is not one of 0-9
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        testing::TempHome home;
        QFile file(home.path() + QStringLiteral("/.codex/") + QString::fromUtf8(c.file));
        ASSERT_TRUE(QDir().mkpath(home.path() + QStringLiteral("/.codex")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        EXPECT_EQ(AgentHomes({}, home.path()).sessionsFound(), c.found);
    }
}

TEST_F(AgentSessionsOnDisk, CodexSessionsSitInDayFolders) {
    makeFile(QStringLiteral(".codex/sessions/2025/06/rollout.jsonl"));
    makeFile(QStringLiteral(".codex/sessions/2025/06/01/02/rollout.jsonl"));
    makeFile(QStringLiteral(".codex/sessions/.2099/01/01/rollout.jsonl"));
    EXPECT_FALSE(homes().sessionsFound());

    makeFile(QStringLiteral(".codex/sessions/2025/06/01/rollout-2025-06-01.jsonl"));
    EXPECT_TRUE(homes().sessionsFound());
}

TEST_F(AgentSessionsOnDisk, CodexSearchesOnlyTheFourNewestYears) {
    for (const char* year : {"2021", "2022", "2023", "2024", "2025"})
        makeFolder(QStringLiteral(".codex/sessions/") + QLatin1StringView(year) + QStringLiteral("/01/01"));
    makeFile(QStringLiteral(".codex/sessions/2021/01/01/old.jsonl"));
    EXPECT_FALSE(homes().sessionsFound());

    makeFile(QStringLiteral(".codex/sessions/2022/01/01/newer.jsonl"));
    EXPECT_TRUE(homes().sessionsFound());
}

TEST_F(AgentSessionsOnDisk, OpencodeNeedsANonEmptyDatabase) {
    makeFile(QStringLiteral(".local/share/opencode/opencode.db"));
    EXPECT_FALSE(homes().sessionsFound());

    makeFile(QStringLiteral(".local/share/opencode/opencode.db"), "SQLite format 3");
    EXPECT_TRUE(homes().sessionsFound());
}

TEST_F(AgentSessionsOnDisk, OpencodeFolderFollowsAnAbsoluteXdgDataHome) {
    makeFile(QStringLiteral("data/opencode/opencode.db"), "SQLite format 3");
    EXPECT_FALSE(homes().sessionsFound());
    const Environment absolute{{QStringLiteral("XDG_DATA_HOME"), m_home.path() + QStringLiteral("/data")}};
    EXPECT_TRUE(homes(absolute).sessionsFound());
    EXPECT_FALSE(homes({{QStringLiteral("XDG_DATA_HOME"), QStringLiteral("data")}}).sessionsFound());
}

TEST_F(AgentSessionsOnDisk, ALinkToAMissingDatabaseHoldsNoSessions) {
    makeFolder(QStringLiteral(".local/share/opencode"));
    ASSERT_TRUE(QFile::link(m_home.path() + QStringLiteral("/gone.db"),
                            m_home.path() + QStringLiteral("/.local/share/opencode/opencode.db")));
    EXPECT_FALSE(homes().sessionsFound());
}

TEST_F(AgentSessionsOnDisk, SystemReaderListsHiddenNamesAndRefusesFiles) {
    makeFile(QStringLiteral("folder/.hidden"));
    makeFile(QStringLiteral("folder/plain"), "12345");
    const AgentFolderReader reader = AgentFolderReader::system();
    const std::optional<QStringList> names = reader.names(m_home.path() + QStringLiteral("/folder"));
    ASSERT_TRUE(names);
    QStringList sorted = *names;
    sorted.sort();
    EXPECT_EQ(sorted, QStringList({QStringLiteral(".hidden"), QStringLiteral("plain")}));
    EXPECT_EQ(reader.names(m_home.path() + QStringLiteral("/folder/plain")), std::nullopt);
    EXPECT_EQ(reader.names(m_home.path() + QStringLiteral("/missing")), std::nullopt);
    EXPECT_EQ(reader.fileSize(m_home.path() + QStringLiteral("/folder/plain")), 5);
    EXPECT_EQ(reader.fileSize(m_home.path() + QStringLiteral("/missing")), std::nullopt);
}

// An in-memory tree whose listing order the test decides, counting every listing.
struct FakeTree {
    QHash<QString, QStringList> folders;
    QHash<QString, qint64> sizes;
    mutable QStringList listed;

    AgentFolderReader reader() const {
        return AgentFolderReader{
            [this](const QString& folder) -> std::optional<QStringList> {
                listed.append(folder);
                const auto found = folders.constFind(folder);
                if (found == folders.constEnd())
                    return std::nullopt;
                return *found;
            },
            [this](const QString& file) -> std::optional<qint64> {
                const auto found = sizes.constFind(file);
                if (found == sizes.constEnd())
                    return std::nullopt;
                return *found;
            }};
    }
};

TEST(AgentSessionSearch, ClaudeLooksIntoTheFirst256EntriesInListingOrder) {
    const QString projects = QStringLiteral("/c/projects");
    for (const int sessionsAt : {256, 257, 300}) {
        SCOPED_TRACE(sessionsAt);
        FakeTree tree;
        QStringList entries;
        // Listed newest-name first, so a sorted search would look elsewhere.
        for (int i = 300; i >= 1; --i)
            entries.append(QStringLiteral("p%1").arg(i, 3, 10, QLatin1Char('0')));
        tree.folders.insert(projects, entries);
        for (const QString& entry : std::as_const(entries))
            tree.folders.insert(projects + u'/' + entry, {QStringLiteral("notes.md")});
        tree.folders[projects + u'/' + entries.at(sessionsAt - 1)] = {QStringLiteral("s.jsonl")};

        EXPECT_EQ(AgentHomes::claudeHasSessions(QStringLiteral("/c"), tree.reader()), sessionsAt <= 256);
        EXPECT_LE(tree.listed.size(), 1 + 256);
    }
}

TEST(AgentSessionSearch, CodexWalkIsBoundedToTheNewestFolders) {
    FakeTree tree;
    const QString sessions = QStringLiteral("/x/sessions");
    tree.folders.insert(QStringLiteral("/x"), {QStringLiteral("sessions"), QStringLiteral("config.toml")});
    const auto twoDigits = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    QStringList years;
    for (int y = 2016; y <= 2025; ++y)
        years.append(QString::number(y));
    tree.folders.insert(sessions, years);
    for (const QString& year : std::as_const(years)) {
        QStringList months;
        for (int m = 1; m <= 12; ++m)
            months.append(twoDigits(m));
        tree.folders.insert(sessions + u'/' + year, months);
        for (const QString& month : std::as_const(months)) {
            QStringList days;
            for (int d = 1; d <= 28; ++d)
                days.append(twoDigits(d));
            tree.folders.insert(sessions + u'/' + year + u'/' + month, days);
            for (const QString& day : std::as_const(days))
                tree.folders.insert(sessions + u'/' + year + u'/' + month + u'/' + day, {QStringLiteral("x.txt")});
        }
    }

    EXPECT_FALSE(AgentHomes::codexHasSessions(QStringLiteral("/x"), tree.reader()));
    EXPECT_EQ(tree.listed.size(), 1 + 1 + 4 + 16 + 64);
    EXPECT_TRUE(tree.listed.contains(sessions + QStringLiteral("/2022/09/25")));
    EXPECT_FALSE(tree.listed.contains(sessions + QStringLiteral("/2021/12/28")));
    EXPECT_FALSE(tree.listed.contains(sessions + QStringLiteral("/2025/08/28")));
    EXPECT_FALSE(tree.listed.contains(sessions + QStringLiteral("/2025/12/24")));

    // The fourth-newest day of the fourth-newest month of the fourth-newest year.
    tree.folders[sessions + QStringLiteral("/2022/09/25")] = {QStringLiteral("rollout.jsonl")};
    EXPECT_TRUE(AgentHomes::codexHasSessions(QStringLiteral("/x"), tree.reader()));
    tree.folders[sessions + QStringLiteral("/2022/09/25")] = {};
    tree.folders[sessions + QStringLiteral("/2022/09/24")] = {QStringLiteral("rollout.jsonl")};
    EXPECT_FALSE(AgentHomes::codexHasSessions(QStringLiteral("/x"), tree.reader()));
}

TEST(AgentSessionSearch, CodexStateDatabaseAnswersWithoutTheWalk) {
    FakeTree tree;
    tree.folders.insert(QStringLiteral("/x"), {QStringLiteral("sessions"), QStringLiteral("state_5.sqlite")});
    EXPECT_TRUE(AgentHomes::codexHasSessions(QStringLiteral("/x"), tree.reader()));
    EXPECT_EQ(tree.listed, QStringList{QStringLiteral("/x")});
}

TEST(AgentSessionSearch, CodexWalksSessionsWhenItsHomeCannotBeListed) {
    FakeTree tree;
    tree.folders.insert(QStringLiteral("/x/sessions"), {QStringLiteral("2025")});
    tree.folders.insert(QStringLiteral("/x/sessions/2025"), {QStringLiteral("01")});
    tree.folders.insert(QStringLiteral("/x/sessions/2025/01"), {QStringLiteral("02")});
    tree.folders.insert(QStringLiteral("/x/sessions/2025/01/02"), {QStringLiteral(".hidden.jsonl")});
    EXPECT_TRUE(AgentHomes::codexHasSessions(QStringLiteral("/x"), tree.reader()));
}

TEST(AgentSessionSearch, StopsAtTheFirstAgentWithSessions) {
    FakeTree tree;
    tree.folders.insert(QStringLiteral("/h/.claude/projects"), {QStringLiteral("p")});
    tree.folders.insert(QStringLiteral("/h/.claude/projects/p"), {QStringLiteral("s.jsonl")});
    const AgentHomes homes({}, QStringLiteral("/h"));
    EXPECT_TRUE(homes.sessionsFound(tree.reader()));
    for (const QString& folder : std::as_const(tree.listed))
        EXPECT_TRUE(folder.startsWith(QStringLiteral("/h/.claude"))) << folder.toStdString();

    FakeTree opencodeOnly;
    opencodeOnly.sizes.insert(QStringLiteral("/h/.local/share/opencode/opencode.db"), 4096);
    EXPECT_TRUE(homes.sessionsFound(opencodeOnly.reader()));
    opencodeOnly.sizes[QStringLiteral("/h/.local/share/opencode/opencode.db")] = 0;
    EXPECT_FALSE(homes.sessionsFound(opencodeOnly.reader()));
}

TEST(SavedChoice, ReadsOnlyStoredBooleans) {
    const struct {
        const char* name;
        QVariant stored;
        SavedChoice choice;
    } cases[] = {
        {"never stored", QVariant(), SavedChoice::unset},
        {"true", QVariant(true), SavedChoice::on},
        {"false", QVariant(false), SavedChoice::off},
        {"Boolean read back from the settings file", QVariant(QStringLiteral("true")), SavedChoice::on},
        {"false read back from the settings file", QVariant(QStringLiteral("false")), SavedChoice::off},
        {"other text", QVariant(QStringLiteral("yes")), SavedChoice::unset},
        {"text in another case", QVariant(QStringLiteral("True")), SavedChoice::unset},
        {"empty text", QVariant(QString()), SavedChoice::unset},
        {"a number", QVariant(1), SavedChoice::unset},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(savedChoiceFrom(c.stored), c.choice);
    }
}

TEST(SavedChoice, ResolvesUnsetToTheDefault) {
    for (const bool fallback : {false, true}) {
        EXPECT_TRUE(resolved(SavedChoice::on, fallback));
        EXPECT_FALSE(resolved(SavedChoice::off, fallback));
        EXPECT_EQ(resolved(SavedChoice::unset, fallback), fallback);
    }
}

TEST(AgentSourcePlan, DecidesFromTheStoredChoicesAndTheSessionsFound) {
    using enum SavedChoice;
    const struct {
        SavedChoice demo;
        SavedChoice thisMac;
        bool sessionsFound;
        AgentSourcePlan plan;
    } cases[] = {
        {unset, unset, false, {false, true}}, {unset, unset, true, {false, true}},
        {unset, on, false, {false, true}},    {unset, on, true, {false, true}},
        {unset, off, false, {false, false}},  {unset, off, true, {false, false}},
        {on, unset, false, {true, false}},    {on, unset, true, {true, true}},
        {on, on, false, {true, true}},        {on, on, true, {true, true}},
        {on, off, false, {true, false}},      {on, off, true, {true, false}},
        {off, unset, false, {false, false}},  {off, unset, true, {false, true}},
        {off, on, false, {false, true}},      {off, on, true, {false, true}},
        {off, off, false, {false, false}},    {off, off, true, {false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.demo) << ' ' << int(c.thisMac) << ' ' << c.sessionsFound);
        EXPECT_EQ(AgentSourcePlan::decide(c.demo, c.thisMac, c.sessionsFound), c.plan);
    }
}

TEST(AgentSourcePlan, OffersTheDemoOnlyWithoutSessionsOrAUsableDestination) {
    const struct {
        bool demo;
        bool sessionsFound;
        QString remote;
        bool offered;
    } cases[] = {
        {false, false, QString(), true},
        {false, false, QStringLiteral("-oProxyCommand=x"), true},
        {false, false, QStringLiteral("my host"), true},
        {false, false, QStringLiteral(" ada@build-box"), true},
        {false, false, QStringLiteral("ada@build-box\n"), true},
        {false, false, QString(254, u'a'), true},
        {false, false, QString(253, u'a'), false},
        {false, false, QStringLiteral("ada@build-box"), false},
        {true, false, QString(), false},
        {false, true, QString(), false},
        {true, true, QStringLiteral("-x"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.remote.toStdString());
        EXPECT_EQ(AgentSourcePlan::offersDemo(c.demo, c.sessionsFound, c.remote), c.offered);
    }
}

}  // namespace
}  // namespace quillmoor::local_agents_test
