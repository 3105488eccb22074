/*
 * Checks the weekly recap in its three forms: the card's texts and height, the share image, and
 * the page with its copy and save buttons. Card tests work on recaps filled in by hand, while page
 * tests let the store build its recap from snapshots received under a fake clock. The share image
 * is painted off screen and examined pixel by pixel, and the copy is read back from the clipboard.
 * Several tests also save pictures to a gallery folder for viewing; nothing compares those files.
 */
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>

#include "app/views/inbox/recap_share_card.h"
#include "app/views/inbox/weekly_recap_view.h"
#include "app/platform/own_pasteboard.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/store/quillmoor_store.h"
#include "../store/store_test_support.h"
#include "support/temp_home.h"

using namespace quillmoor;
using namespace quillmoor::testing;
using namespace Qt::StringLiterals;

namespace {

// mkpath also succeeds when the folder is already there, so each caller can ask for a path without
// preparing anything.
QString gallery(const QString& name) {
    const QString folder = QString::fromUtf8(QUILLMOOR_GALLERY_DIR);
    QDir().mkpath(folder);
    return QDir(folder).filePath(name);
}

// A recap with fixed dates, so results do not depend on the day the tests run. Six days lie
// between start and end, which makes seven days with both ends counted.
WeeklyRecap recapOf(double minutes) {
    WeeklyRecap recap;
    recap.observedMinutes = minutes;
    recap.endDate = 1'700'000'000;
    recap.startDate = recap.endDate - 6 * 86400;
    return recap;
}

QImage shareImage(const WeeklyRecap& recap, const QString& machine) {
    // The image has twice the card's size in pixels and a device pixel ratio of 2, so the card
    // still paints in its own units. The 720 by 1040 pixels expected below therefore stand for a
    // card of 360 by 520.
    QImage image(RecapShareCard::kSize * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    // A new QImage holds undefined pixels. Without the fill, stray values could pass for ink.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    RecapShareCard(recap, machine).paint(painter);
    return image;
}

// Whether some pixel in the rows [top, bottom) differs clearly from the midnight ground.
bool inkBetween(const QImage& image, int top, int bottom) {
    // Rows are real image pixels, not the card's units, so callers pass positions on the doubled
    // scale. Lightness runs from 0 to 255, and the scan stops at the first pixel above 80.
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).lightness() > 80)
                return true;
    return false;
}

// The unit changes exactly at 60: 59 is still in minutes and 60 becomes "1.0 hours". Hours carry
// one decimal, so 90 minutes give 90 / 60 = 1.5. The word stays plural for 1.
TEST(WeeklyRecapCard, ObservedTimeTurnsToHoursAtAnHour) {
    const std::pair<double, const char*> cases[] = {
        {0, "0 minutes"}, {1, "1 minutes"}, {59, "59 minutes"}, {60, "1.0 hours"}, {90, "1.5 hours"}};
    for (const auto& [minutes, text] : cases)
        EXPECT_EQ(WeeklyRecapCard::observedTime(minutes), QString::fromUtf8(text)) << minutes;
}

TEST(WeeklyRecapCard, AWeekThatBeganTodayReadsTodayElseItsTwoDays) {
    WeeklyRecap recap = recapOf(5);
    recap.startDate = recap.endDate;
    EXPECT_EQ(WeeklyRecapCard::periodLabel(recap), u"Today"_s);
    recap.startDate = recap.endDate - 6 * 86400;
    // Looks for the spaced dash between two dates and leaves the wording of the dates themselves
    // open.
    EXPECT_TRUE(WeeklyRecapCard::periodLabel(recap).contains(u" \u2013 "_s));
}

TEST(WeeklyRecapCard, TheCardReadsAsOneElementWithItsNumbersOrTheEmptyState) {
    WeeklyRecap recap = recapOf(90);
    recap.completedTurns = 3;
    // peakCPU is left unset on purpose of the check below: a missing reading appears as a dash
    // beside the average of 12%, not as zero.
    recap.averageCPU = 12;
    const QString active = WeeklyRecapCard(recap, u"studio"_s, false).accessibleText();
    EXPECT_TRUE(active.contains(u"studio"_s));
    EXPECT_TRUE(active.contains(u"3 Turns completed"_s));
    EXPECT_TRUE(active.contains(u"1.5 hours observed"_s));
    EXPECT_TRUE(active.contains(u"CPU avg 12% \u00b7 peak \u2014"_s)) << active.toStdString();
    // Half a minute counts as nothing observed. The last argument marks sample data, and then
    // "Sample week" takes the place of the machine name.
    const QString empty = WeeklyRecapCard(recapOf(0.5), u"studio"_s, true).accessibleText();
    EXPECT_TRUE(empty.contains(u"Sample week"_s));
    EXPECT_FALSE(empty.contains(u"studio"_s));
    EXPECT_TRUE(empty.contains(u"Nothing observed yet"_s));
}

// Compares the height with that of a card that differs just in having 1 turn. If the fifteen-digit
// number wrapped to a second line, the first card would come out taller.
TEST(WeeklyRecapCard, AHugeNumberStaysOnOneLineWithinItsColumn) {
    WeeklyRecap recap = recapOf(60);
    recap.completedTurns = 123'456'789'012'345;
    const WeeklyRecapCard card(recap, u"studio"_s, false);
    WeeklyRecap plain = recap;
    plain.completedTurns = 1;
    EXPECT_EQ(card.height(312), WeeklyRecapCard(plain, u"studio"_s, false).height(312));
}

TEST(RecapShareCard, TheImageIsAlways720By1040WithTheTaglineAtTheBottom) {
    WeeklyRecap active = recapOf(150);
    active.completedTurns = 42;
    active.attentionRequests = 7;
    active.tokensUsed = 1'250'000;
    active.averageCPU = 12;
    active.peakCPU = 48;
    // A full recap and an empty one go through the same checks, so the image size cannot depend on
    // how much there is to show.
    for (const auto& [recap, name] : {std::pair{active, u"recap-card-active.png"_s},
                                      std::pair{recapOf(0), u"recap-card-empty.png"_s}}) {
        const QImage image = shareImage(recap, u"Demo \u00b7 studio"_s);
        EXPECT_EQ(image.size(), QSize(720, 1040));
        // The tagline is the only text in the bottom band; above it the note ends early.
        EXPECT_TRUE(inkBetween(image, 1040 - 48 - 30, 1040 - 48));
        // In numbers, some ink must lie in rows 962 to 991 and none in rows 800 to 951. The ten
        // rows between are left unchecked as room for the tagline's upper edge.
        EXPECT_FALSE(inkBetween(image, 800, 1040 - 48 - 40));
        image.save(gallery(name));
    }
}

class RecapPageTest : public ::testing::Test {
protected:
    RecapPageTest() : m_store(false, m_clock.environment()) {}
    ~RecapPageTest() override { settle(m_store); }

    TempHome m_home;
    FakeClock m_clock;
    QuillmoorStore m_store;
};

TEST_F(RecapPageTest, WithoutActivityThePageHasNoButtons) {
    // Makes sure the new store really starts without activity, the condition this test is about.
    ASSERT_FALSE(m_store.recap().hasActivity());
    WeeklyRecapView view(m_store);
    view.resize(440, 520);
    // The buttons do not exist at all, rather than being present but disabled; the search for any
    // button below confirms it.
    EXPECT_EQ(view.copyButton(), nullptr);
    EXPECT_EQ(view.saveButton(), nullptr);
    EXPECT_TRUE(view.cardView()->accessibleName().contains(u"Nothing observed yet"_s));
    EXPECT_TRUE(view.findChildren<QAbstractButton*>().isEmpty());
    view.grab().save(gallery(u"recap-page-empty.png"_s));
}

TEST_F(RecapPageTest, AWeekWithActivityOffersCopyAndSaveAndCopiesTheImageAsTheAppsOwn) {
    m_store.setDemoMode(true);
    WeeklyRecapView view(m_store);
    view.resize(440, 560);
    // The view is created before there is any activity and is kept to the end, so the buttons
    // found later must have been added to an open page.
    ASSERT_EQ(view.copyButton(), nullptr);
    // A processor reading is activity; the page follows the store's recap.
    for (int minute = 0; minute < 3; ++minute) {
        Snapshot snapshot = sampleSnapshot(m_clock.now, 2, u"studio"_s);
        // The readings are 20, 30 and 40 percent, and the clock moves on by a minute after each.
        snapshot.system.cpuPercent = 20 + 10 * minute;
        m_store.receive(snapshot, std::nullopt);
        m_clock.now += 60;
    }
    m_store.setDemoMode(false);
    m_store.setDemoMode(true);
    ASSERT_TRUE(m_store.recap().hasActivity());
    // Fatal checks, because the buttons are dereferenced from here on.
    ASSERT_NE(view.copyButton(), nullptr);
    ASSERT_NE(view.saveButton(), nullptr);
    EXPECT_EQ(view.copyButton()->text(), u"Copy image"_s);
    EXPECT_EQ(view.saveButton()->text(), u"Save image\u2026"_s);
    EXPECT_TRUE(view.cardView()->accessibleName().contains(u"Sample week"_s));
    // On the panel's black, as the open panel shows it.
    view.setAutoFillBackground(true);
    QPalette palette = view.palette();
    // Automatic background filling paints with the Window colour, so this is the role that has to
    // be black.
    palette.setColor(QPalette::Window, Qt::black);
    view.setPalette(palette);
    view.grab().save(gallery(u"recap-page.png"_s));

    view.copyButton()->click();
    const QImage copied = QGuiApplication::clipboard()->image();
    // The clipboard holds the share image at its full doubled size, not a picture of the page.
    EXPECT_EQ(copied.size(), QSize(720, 1040));
    EXPECT_EQ(OwnPasteboard::changeCount(), OwnPasteboard::currentChangeCount());
}

TEST(WeeklySummaryRow, RunsItsTwoActions) {
    int recaps = 0;
    int dismissals = 0;
    WeeklySummaryRow row(u"12 turns this week"_s, [&] { ++recaps; }, [&] { ++dismissals; });
    row.resize(440, WeeklySummaryRow::rowHeight);
    const auto buttons = row.findChildren<QAbstractButton*>();
    // Must hold before the list is indexed. findChildren returns direct children in the order they
    // were added, so the first button opens the recap and the second dismisses the row.
    ASSERT_EQ(buttons.size(), 2);
    buttons[0]->click();
    buttons[1]->click();
    EXPECT_EQ(recaps, 1);
    EXPECT_EQ(dismissals, 1);
    EXPECT_EQ(buttons[1]->accessibleName(), u"Dismiss"_s);
    EXPECT_EQ(row.height(), 26);
}

}  // namespace
