#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>
#include <QtWidgets/QWidget>

#include "app/diagnostics/curtain_panes_check.h"
#include "app/controllers/curtain/share_state_monitor.h"
#include "app/store/quillmoor_store.h"
#include "support/diagnostic_failure_of.h"
#include "support/temp_home.h"

using namespace Qt::StringLiterals;

namespace quillmoor::curtain_panes_check_test {
namespace {

// Recognised lines are joined with line feeds and compared in lower case, so a word of
// two words matches only on one line, and "Hidden" counts in any case.
TEST(CurtainPanesCheckTest, SecretsMatchInsideOneRecognisedLineInAnyCase) {
    const QStringList secrets{u"pricing page"_s, u"standup"_s, u"12000"_s};
    struct Case {
        const char* name;
        QStringList recognised;
        QStringList seen;
        bool hidden;
    };
    const QList<Case> cases{
        {"both words on one line", {u"Notes"_s, u"Pricing Page draft"_s}, {u"pricing page"_s}, false},
        {"split over two lines", {u"Pricing"_s, u"Page"_s}, {}, false},
        {"inside a longer figure", {u"FL 120005 ft"_s, u"STANDUP at 9"_s}, {u"standup"_s, u"12000"_s}, false},
        {"curtained", {u"Notes"_s, u"HIDDEN"_s}, {}, true},
        {"nothing read", {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CurtainPanesCheck::Seen seen = CurtainPanesCheck::secretsIn(c.recognised, secrets);
        EXPECT_EQ(seen.seen, c.seen);
        EXPECT_EQ(seen.hidden, c.hidden);
    }
}

TEST(CurtainPanesCheckTest, ThirteenViewsInRenderOrderWithLowerCaseWords) {
    QStringList names;
    for (const CurtainPanesCheck::Fixture& fixture : CurtainPanesCheck::fixtures()) {
        names.append(fixture.name);
        EXPECT_FALSE(fixture.secrets.isEmpty()) << fixture.name.toStdString();
        for (const QString& secret : fixture.secrets)
            EXPECT_EQ(secret, secret.toLower()) << fixture.name.toStdString();
        EXPECT_EQ(fixture.size.has_value(), fixture.name == u"settings-machines"_s);
    }
    EXPECT_EQ(names, (QStringList{u"clipboard"_s, u"shelf"_s, u"notes"_s, u"today"_s, u"audio"_s, u"devices"_s,
                                  u"flights"_s, u"calendar"_s, u"weather"_s, u"perspective"_s, u"machines"_s,
                                  u"palette"_s, u"settings-machines"_s}));
    EXPECT_EQ(CurtainPanesCheck::wordList({u"a"_s, u"b c"_s}), u"[\"a\", \"b c\"]"_s);
}

// The views the reveal step needs and Flights; with `leaking`, Flights is shown whatever
// the curtain says, as a curtain that forgot the pane would.
QList<CurtainPanesCheck::Fixture> flightsViews(bool leaking) {
    QList<CurtainPanesCheck::Fixture> views;
    for (const CurtainPanesCheck::Fixture& fixture : CurtainPanesCheck::fixtures()) {
        if (fixture.name == u"clipboard"_s || fixture.name == u"notes"_s || fixture.name == u"flights"_s)
            views.append(fixture);
    }
    if (leaking) {
        CurtainPanesCheck::Fixture& flights = views.last();
        flights.show = [show = flights.show](QuillmoorStore& store) {
            store.curtain().reveal(CurtainPane::flights);
            return show(store);
        };
    }
    return views;
}

class CurtainPanesRunTest : public ::testing::Test {
protected:
    testing::TempHome home;
    QTemporaryDir out;
};

// The Flights pane draws its sample aircraft row with the stand-in host, so its callsign
// is read with the curtain down and must be gone under it.
TEST_F(CurtainPanesRunTest, TheAircraftRowIsHiddenUnderTheCurtain) {
    EXPECT_EQ(CurtainPanesCheck::run(out.path(), flightsViews(false)),
              u"Curtained 3 private views: none shows its sample private text, and a reveal shows only its own pane."_s);
}

TEST_F(CurtainPanesRunTest, ACurtainThatLeaksTheCallsignFailsNamingThePaneAndTheWord) {
    const QString failure = testing::failureOf([&] { CurtainPanesCheck::run(out.path(), flightsViews(true)); });
    EXPECT_TRUE(failure.startsWith(u"The curtained flights fixture still shows ["_s)) << failure.toStdString();
    EXPECT_TRUE(failure.contains(u"\"ryr123\""_s)) << failure.toStdString();
}

}  // namespace
}  // namespace quillmoor::curtain_panes_check_test
