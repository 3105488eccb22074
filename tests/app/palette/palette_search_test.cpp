/*
 * Feeds sessions, machines and commands to PaletteSearch::results with a query and a Curtain, and
 * compares the ordered ids that come back. Each id carries a prefix for its kind, so one list of
 * strings checks membership, grouping and rank together. The session and command builders give the
 * cases short inputs, while kOpen and kDrawn run the same query with text shown and text withheld.
 * Order is compared exactly, so a change to ranking or to the cut at twenty appears here as a
 * different list.
 */
#include <gtest/gtest.h>

#include "app/store/palette/palette_search.h"

namespace quillmoor {
namespace {

using namespace Qt::StringLiterals;

// The defaults are searchable text: with an open curtain a query containing "webshop" or "working"
// also finds sessions built without naming either.
CodexThread session(const QString& id, const QString& title, const QString& project = u"webshop"_s,
                    const QString& status = u"working"_s) {
    CodexThread thread;
    thread.id = id;
    thread.title = title;
    thread.project = project;
    thread.status = status;
    return thread;
}

PaletteCommand command(const QString& id, const QString& title, const QString& detail = QString()) {
    return {id, title, detail, u"gearshape"_s, false};
}

const Curtain kOpen;
// The empty middle argument is the list of revealed panes, so the palette stays covered; the
// curtain test passes CurtainPane::palette there to lift it.
const Curtain kDrawn(CurtainLevel::details, {}, std::nullopt);

TEST(PaletteSearch, EveryKindCarriesItsPrefixAndSection) {
    ListedMachine machine;
    machine.id = u"x"_s;
    // All three share the raw id x, so the prefix alone keeps them apart when a selection is
    // looked up by id.
    const QList<PaletteItem> items{{session(u"x"_s, u"t"_s)}, {machine}, {command(u"x"_s, u"t"_s)}};
    EXPECT_EQ(PaletteSearch::ids(items), (QStringList{u"thread:x"_s, u"machine:x"_s, u"command:x"_s}));
    EXPECT_EQ(items[0].sectionLabel(), u"Sessions"_s);
    EXPECT_EQ(items[1].sectionLabel(), u"Machines"_s);
    EXPECT_EQ(items[2].sectionLabel(), u"Actions"_s);
}

TEST(PaletteSearch, StatusLabelsReadTheSessionState) {
    // The last two cases pin the fallback: the state is matched case-sensitively, so "Waiting" is
    // as unknown as an empty state, and both read Unconfirmed.
    const QList<std::pair<QString, QString>> cases{
        {u"working"_s, u"Working"_s},    {u"waiting"_s, u"Needs you"_s}, {u"completed"_s, u"Complete"_s},
        {u"stopped"_s, u"Stopped"_s},    {u"failed"_s, u"Failed"_s},     {u"unknown"_s, u"Unconfirmed"_s},
        {u"Waiting"_s, u"Unconfirmed"_s}, {QString(), u"Unconfirmed"_s},
    };
    for (const auto& [status, label] : cases)
        EXPECT_EQ(PaletteSearch::statusLabel(status), label) << status.toStdString();
}

TEST(PaletteSearch, AnExactCommandTitleRanksItsGroupAboveSubstringSessions) {
    const QList<CodexThread> threads{session(u"a"_s, u"Update the settings page"_s)};
    const QList<PaletteCommand> commands{command(u"refresh"_s, u"Refresh overview"_s),
                                         command(u"settings"_s, u"Settings"_s)};
    // Case, accents and surrounding spaces are ignored on the way to an exact match. Without a
    // query sessions come before commands, so the command in front here is the work of the
    // ranking. "Refresh overview" matches nothing and drops out.
    for (const QString& query : {u"settings"_s, u"SETTINGS"_s, u"séttings"_s, u"  Settings "_s}) {
        const QList<PaletteItem> found = PaletteSearch::results(query, threads, {}, commands, kOpen);
        EXPECT_EQ(PaletteSearch::ids(found), (QStringList{u"command:settings"_s, u"thread:a"_s}))
            << query.toStdString();
    }
}

TEST(PaletteSearch, AStatusWordFindsWaitingSessionsThroughTheirDetails) {
    const QList<CodexThread> threads{session(u"a"_s, u"Fix login"_s, u"shop"_s, u"waiting"_s),
                                     session(u"b"_s, u"Fix logout"_s, u"shop"_s, u"working"_s),
                                     session(u"c"_s, u"Needed fonts"_s, u"site"_s, u"completed"_s)};
    // The label is what matches, not the raw state: "waiting" reads "Needs you" and contains
    // "need", while "Working" does not. Session c is last in the input, so its first place also
    // shows that rank beats input order.
    const QList<PaletteItem> found = PaletteSearch::results(u"need"_s, threads, {}, {}, kOpen);
    // The title match (rank 2) first, then the status match (rank 4).
    EXPECT_EQ(PaletteSearch::ids(found), (QStringList{u"thread:c"_s, u"thread:a"_s}));
}

TEST(PaletteSearch, SessionsAreCutToTwentyWithAndWithoutAQuery) {
    // Twenty sessions whose titles only contain the word, then five whose titles are it.
    QList<CodexThread> threads;
    for (int i = 0; i < 20; ++i)
        threads.append(session(u"s%1"_s.arg(i), u"Another task %1"_s.arg(i)));
    // The exact titles are appended last on purpose: cutting to twenty before ranking would lose
    // all five.
    for (int i = 20; i < 25; ++i)
        threads.append(session(u"s%1"_s.arg(i), u"Task"_s));
    // An empty query keeps the input order, and the limit counts sessions alone: 20 of the 25 plus
    // one command make 21.
    const QList<PaletteItem> all = PaletteSearch::results(QString(), threads, {}, {command(u"c"_s, u"C"_s)}, kOpen);
    ASSERT_EQ(all.size(), 21);
    EXPECT_EQ(all.at(0).id(), u"thread:s0"_s);
    EXPECT_EQ(all.at(19).id(), u"thread:s19"_s);
    EXPECT_EQ(all.at(20).id(), u"command:c"_s);

    // With a query the twenty best-ranked stay: the five exact titles first.
    const QStringList ranked = PaletteSearch::ids(PaletteSearch::results(u"task"_s, threads, {}, {}, kOpen));
    ASSERT_EQ(ranked.size(), 20);
    EXPECT_EQ(ranked.first(5), (QStringList{u"thread:s20"_s, u"thread:s21"_s, u"thread:s22"_s, u"thread:s23"_s,
                                            u"thread:s24"_s}));
    // The five exact titles leave 15 places, which go to s0 through s14 because equal ranks keep
    // their input order.
    EXPECT_EQ(ranked.last(), u"thread:s14"_s);
}

TEST(PaletteSearch, TheCurtainKeepsHiddenTextFromMatching) {
    const QList<CodexThread> threads{session(u"a"_s, u"Fix login"_s, u"webshop"_s)};
    ListedMachine remote;
    remote.id = u"tailscale:1"_s;
    remote.name = u"build-box"_s;
    remote.os = u"linux"_s;
    remote.address = u"100.64.0.7"_s;
    PaletteCommand secret = command(u"action:1"_s, u"Deploy"_s, u"Command · deploy webshop"_s);
    secret.privateDetail = true;
    struct Case {
        QString query;
        QStringList open;
        QStringList drawn;
    };
    // Every word of a query has to match, though in different fields: "login webshop" takes one
    // from the title and one from the project, so hiding the project loses the session. "webshop"
    // reaches the command only through its private detail, whereas "deploy" is also in its title
    // and survives the curtain.
    const QList<Case> cases{
        {u"login webshop"_s, {u"thread:a"_s}, {}},
        {u"webshop"_s, {u"thread:a"_s, u"command:action:1"_s}, {}},
        {u"claude code"_s, {}, {}},
        {u"codex working"_s, {u"thread:a"_s}, {u"thread:a"_s}},  // the tool name and the status stay
        {u"build"_s, {u"machine:tailscale:1"_s}, {}},
        {u"100.64"_s, {u"machine:tailscale:1"_s}, {}},
        {u"linux"_s, {u"machine:tailscale:1"_s}, {u"machine:tailscale:1"_s}},
        {u"deploy"_s, {u"command:action:1"_s}, {u"command:action:1"_s}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PaletteSearch::ids(PaletteSearch::results(c.query, threads, {remote}, {secret}, kOpen)), c.open)
            << c.query.toStdString();
        EXPECT_EQ(PaletteSearch::ids(PaletteSearch::results(c.query, threads, {remote}, {secret}, kDrawn)), c.drawn)
            << c.query.toStdString();
    }
    // Revealing the palette shows machines and private details again, never projects.
    const Curtain revealed(CurtainLevel::details, {CurtainPane::palette}, std::nullopt);
    EXPECT_EQ(PaletteSearch::ids(PaletteSearch::results(u"webshop"_s, threads, {remote}, {secret}, revealed)),
              QStringList{u"command:action:1"_s});
    EXPECT_EQ(PaletteSearch::ids(PaletteSearch::results(u"build"_s, threads, {remote}, {secret}, revealed)),
              QStringList{u"machine:tailscale:1"_s});
}

TEST(PaletteSearch, ReturnOpensTheSelectedResultElseTheFirst) {
    const QList<PaletteItem> results{{command(u"a"_s, u"A"_s)}, {command(u"b"_s, u"B"_s)}};
    EXPECT_EQ(PaletteSearch::selectionToOpen(results, u"command:b"_s)->id(), u"command:b"_s);
    EXPECT_EQ(PaletteSearch::selectionToOpen(results, u"command:gone"_s)->id(), u"command:a"_s);
    EXPECT_EQ(PaletteSearch::selectionToOpen(results, std::nullopt)->id(), u"command:a"_s);
    // With no results there is nothing to fall back on, so the answer is empty even with a
    // selection, and callers have to test it before dereferencing.
    EXPECT_FALSE(PaletteSearch::selectionToOpen({}, u"command:a"_s));
}

}  // namespace
}  // namespace quillmoor
