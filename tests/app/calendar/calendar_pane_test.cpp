/*
 * Builds the calendar pane over a real controller and checks the headings, rows, buttons and
 * labels it shows, mostly for one fixed day at 09:50. Time comes from a plain variable and from
 * timers moved by hand. A test fills the controller in one of three ways: it sets access and
 * agenda directly, has the real source read calendar files, or supplies a stub source with a
 * prepared read. It then opens the pane off screen and finds widgets by object name. The pane
 * refers to the controller, so it is deleted before that controller is replaced or reset.
 */
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QPointer>
#include <QtCore/QLocale>
#include <QtCore/QTimeZone>
#include <QtWidgets/QLabel>

#include "app/views/calendar/calendar_pane.h"
#include "app/controllers/calendar/calendar_controller.h"
#include "app/platform/desktop_event_source.h"
#include "app/ui/curtain_views.h"
#include "app/ui/module_chrome.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_segmented.h"
#include "app/ui/view_environment.h"
#include "core/foundation/preferences.h"
#include "core/calendar/meeting_link.h"
#include "support/fake_timers.h"
#include "support/hang_guard.h"
#include "support/temp_home.h"
#include "../sources/view_pictures.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

// A fixed offset of 3600 seconds east of UTC, so no daylight saving rule applies and the machine's
// own zone has no say. Times written in UTC show an hour later here: 09:00Z is 10:00 in the pane.
const QTimeZone kCalendarPaneZone(3600);

// Wall times are read in the pane's zone, so paneAt(0, 0) is 23:00 UTC on the 13th.
double paneAt(int hour, int minute) {
    return double(QDateTime(QDate(2026, 12, 14), QTime(hour, minute), kCalendarPaneZone).toSecsSinceEpoch());
}

CalendarEntry paneMeeting(const QString& title, int hour, int minute, int minutes, std::optional<QString> location,
                          std::optional<QString> url = {}) {
    const double start = paneAt(hour, minute);
    // The start is part of the identifier, so meetings with the same title stay distinct. Without
    // the qint64 cast the double would be written with six significant digits, and neighbouring
    // minutes would get the same identifier. The link may come from either the URL or the
    // location.
    return CalendarEntry(title + u'@' + QString::number(qint64(start)), title, start, start + minutes * 60, false,
                         u"Work"_s, location, MeetingLink::find({url, location}));
}

CalendarEntry paneAllDay(const QString& title) {
    // 86400 seconds is exactly one day because the zone never changes its offset.
    const double day = paneAt(0, 0);
    return CalendarEntry(title + u"@day"_s, title, day, day + 86400, true, u"Home"_s, {}, {});
}

// Members are destroyed in reverse order, so the panel, which is the pane's parent, goes before
// the controller, and the controller before the preferences it was given. TearDown deletes the
// pane earlier still.
class CalendarPaneTest : public ::testing::Test {
protected:
    Preferences m_defaults = Preferences::inMemory();
    // The controllers' clock reads this on each call, so assigning it moves their time at once. It
    // does not move the fake timers, which have to be advanced separately.
    double m_now = paneAt(9, 50);
    std::unique_ptr<CalendarController> m_calendar;
    QWidget m_panel;
    ViewContext m_context;
    CalendarPane* m_pane = nullptr;

    void SetUp() override {
        // The expected texts, such as "10:00–10:30", depend on the locale, so it is fixed here.
        // The default is shared by the whole process, which is why TearDown sets it again.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
        CalendarController::Platform platform;
        platform.clock = [this] { return m_now; };
        platform.calendar = Calendar(kCalendarPaneZone);
        platform.calendarApplication = [] { return true; };
        // No source is set on this platform and the flag is false, so the tests give access and
        // agenda by hand. readFolder passes true together with a source.
        m_calendar = std::make_unique<CalendarController>(m_defaults, false, std::move(platform));
        ViewContext::attach(&m_panel, &m_context);
    }
    void TearDown() override {
        delete m_pane;
        m_pane = nullptr;
        QLocale::setDefault(QLocale::c());
    }

    CalendarPane& open() {
        // A second call destroys the earlier pane, so a reference returned before it must not be
        // used afterwards. Deleting null on the first call does nothing.
        delete m_pane;
        m_pane = new CalendarPane(*m_calendar, &m_panel, m_paneTimers);
        m_panel.resize(640, 420);
        m_pane->resize(640, 420);
        // The widgets have to be shown to be laid out, and this attribute allows that without a
        // window appearing on the screen.
        m_panel.setAttribute(Qt::WA_DontShowOnScreen);
        m_panel.show();
        m_pane->show();
        // processEvents does not deliver DeferredDelete when no event loop is running, so it is
        // sent explicitly. Otherwise widgets released with deleteLater would linger among the
        // pane's children. Further rounds handle what the earlier ones posted.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        return *m_pane;
    }

    // Null until readFolder makes it, as is m_source.
    std::shared_ptr<FakeTimers> m_timers;
    // The pane's minute: it passes only when a test moves it.
    std::shared_ptr<FakeTimers> m_paneTimers = std::make_shared<FakeTimers>();
    std::shared_ptr<DesktopEventSource> m_source;

    // The controller reading the calendar files of `folder` with the real reader, until it has read them.
    void readFolder(const QString& folder) {
        CalendarController::Platform platform;
        m_source = std::make_shared<DesktopEventSource>(folder, false);
        m_timers = std::make_shared<FakeTimers>(m_now);
        platform.source = m_source;
        platform.timers = m_timers;
        platform.clock = [this] { return m_now; };
        platform.calendar = Calendar(kCalendarPaneZone);
        platform.calendarApplication = [] { return false; };
        platform.followActivation = false;
        // This destroys the previous controller, to which an open pane would still refer, so no
        // pane may be open when readFolder is called.
        m_calendar = std::make_unique<CalendarController>(m_defaults, true, std::move(platform));
        m_calendar->start();
        // The read ends by way of the event loop, so the loop below must keep running it. The
        // guard bounds the wait if loading never ends.
        testing::HangGuard guard("the calendar read");
        while (m_calendar->loading())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }

    template <typename W = QWidget>
    QList<W*> shown(const QString& name) const {
        QList<W*> result;
        // isVisibleTo asks whether the widget would show if the pane did, so the off-screen panel
        // does not matter. Widgets that are hidden, or sit inside a hidden parent within the pane,
        // are left out.
        for (W* widget : m_pane->findChildren<W*>(name))
            if (widget->isVisibleTo(m_pane))
                result << widget;
        return result;
    }

    void picture(const QString& name) {
        for (const qreal dpr : {1.0, 2.0}) {
            // The image is sized in device pixels: the 640 by 420 panel becomes 1280 by 840 at
            // ratio 2. The ratio set on the image keeps the painting in logical units.
            QImage image(m_panel.size() * dpr, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(dpr);
            image.fill(QuillmoorTheme::notch());
            // DrawChildren alone leaves out the panel's own background, so the colour filled in
            // above stays behind the pane.
            m_panel.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            image.save(testing::pictureFolder() + u"/calendar-pane-%1@%2x.png"_s.arg(name).arg(int(dpr)));
        }
    }
};

// The controller is given neither access nor an agenda, so the pane offers an action in place of a
// list.
TEST_F(CalendarPaneTest, WithoutACalendarItOffersTheFolderAndKeepsTheFooter) {
    CalendarPane& pane = open();
    EXPECT_EQ(pane.header()->heading(), (PaneHeading{u"Calendar"_s, u"Today’s meetings"_s}));
    const QList<ModuleEmptyState*> access = shown<ModuleEmptyState>(u"calendarAccess"_s);
    // An assertion here, not an expectation: the list is indexed next, so a wrong size has to end
    // the test first.
    ASSERT_EQ(access.size(), 1);
    ASSERT_TRUE(access[0]->actionButton());
    EXPECT_EQ(access[0]->actionButton()->text(), u"Open calendar folder"_s);
    // The message takes two lines, and both show.
    QLabel* message = access[0]->messageLabel();
    EXPECT_GE(message->height(), 2 * message->fontMetrics().lineSpacing());
    EXPECT_EQ(shown(u"calendarFooter"_s).size(), 1);
    ASSERT_TRUE(pane.openButton());
    EXPECT_EQ(pane.openButton()->accessibleName(), u"Open Calendar"_s);
    picture(u"access"_s);
}

TEST_F(CalendarPaneTest, AnEmptyDayAndAReadInProgressSayWhichItIs) {
    m_calendar->setAccess(CalendarController::Access::granted);
    CalendarPane& pane = open();
    EXPECT_EQ(pane.header()->heading().status, u"Nothing on today"_s);
    const QList<ModuleEmptyState*> empty = shown<ModuleEmptyState>(u"calendarEmpty"_s);
    ASSERT_EQ(empty.size(), 1);
    EXPECT_TRUE(empty[0]->messageLabel()->text().contains(u"Nothing on your calendar today."_s));
    // With access granted there is nothing for the user to do, so this empty state has no button,
    // unlike the one that offers the folder.
    EXPECT_FALSE(empty[0]->actionButton());
    picture(u"empty"_s);
    // A meeting that is over leaves the list, and the day is no longer empty.
    m_calendar->setAgenda(CalendarAgenda({paneMeeting(u"Early"_s, 8, 0, 30, {})}));
    // The meeting ended at 08:30, eighty minutes before m_now. Opening again deletes the first
    // pane, so only `later` may be used from here.
    CalendarPane& later = open();
    EXPECT_EQ(later.header()->heading().status, u"Nothing else today"_s);
    const QList<ModuleEmptyState*> over = shown<ModuleEmptyState>(u"calendarEmpty"_s);
    ASSERT_EQ(over.size(), 1);
    EXPECT_TRUE(over[0]->messageLabel()->text().contains(u"Nothing else on your calendar today."_s));
    EXPECT_TRUE(shown(u"calendarRow"_s).isEmpty());
    picture(u"empty-after-meetings"_s);
}

TEST_F(CalendarPaneTest, MeetingsShowTheirTimesPlaceAndJoin) {
    m_calendar->setAccess(CalendarController::Access::granted);
    m_calendar->setAgenda(CalendarAgenda({
        paneMeeting(u"Standup"_s, 10, 0, 30, u"https://zoom.us/j/123456789"_s),
        paneMeeting(u"Design review"_s, 11, 0, 60, u"Room 4"_s, u"https://meet.google.com/abc-defg-hij"_s),
        paneMeeting(u"Lunch"_s, 12, 30, 60, u"Canteen"_s),
        paneAllDay(u"Holiday in Lyon"_s),
        paneAllDay(u"Sam’s birthday"_s),
    }));
    CalendarPane& pane = open();
    EXPECT_EQ(pane.header()->heading().status, u"Next: Standup in 10 minutes"_s);
    const QList<ModuleRow*> rows = shown<ModuleRow>(u"calendarRow"_s);
    // Five entries give three rows, because the two all-day ones share a single label instead.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0]->content().curtainSafeDetail, u"10:00–10:30"_s);  // the location is the call link
    EXPECT_EQ(rows[0]->content().symbol, u"video"_s);
    EXPECT_EQ(rows[1]->content().curtainSafeDetail, u"11:00–12:00 · Room 4"_s);
    EXPECT_EQ(rows[2]->content().symbol, u"calendar"_s);
    const QList<QuillmoorButton*> joins = shown<QuillmoorButton>(u"calendarJoin"_s);
    // Standup has its link in the location and Design review in the URL, while Lunch has none and
    // so gets no Join. Only the first Join is prominent.
    ASSERT_EQ(joins.size(), 2);
    EXPECT_TRUE(joins[0]->chrome().prominent);
    EXPECT_FALSE(joins[1]->chrome().prominent);
    EXPECT_EQ(joins[0]->accessibleName(), u"Join Standup"_s);
    const QList<QLabel*> allDay = shown<QLabel>(u"calendarAllDay"_s);
    ASSERT_EQ(allDay.size(), 1);
    EXPECT_EQ(allDay[0]->text(), u"Holiday in Lyon · Sam’s birthday"_s);
    picture(u"meetings"_s);

    // In progress: highlighted, and its own Join is the prominent one.
    m_now = paneAt(11, 10);
    // The pane's timer has not moved, so the refresh is asked for directly. No events are
    // processed before the checks, so replaced rows must already be gone or hidden when this
    // returns.
    pane.refresh();
    const QList<ModuleRow*> later = shown<ModuleRow>(u"calendarRow"_s);
    ASSERT_EQ(later.size(), 2);
    EXPECT_TRUE(later[0]->content().selected);
    EXPECT_EQ(pane.header()->heading().status, u"Now: Design review · until 12:00"_s);
    const QList<QuillmoorButton*> now = shown<QuillmoorButton>(u"calendarJoin"_s);
    ASSERT_EQ(now.size(), 1);
    EXPECT_TRUE(now[0]->chrome().prominent);
    picture(u"in-progress"_s);
}

TEST_F(CalendarPaneTest, ItIsRebuiltForTheNewTimeEachMinuteAndOnlyThen) {
    m_calendar->setAccess(CalendarController::Access::granted);
    m_calendar->setAgenda(CalendarAgenda({paneMeeting(u"Standup"_s, 10, 0, 30, {})}));
    CalendarPane& pane = open();
    EXPECT_EQ(pane.header()->heading().status, u"Next: Standup in 10 minutes"_s);
    // The interval is in milliseconds and the fake timers count in seconds. Comparing the whole
    // list also shows that opening the pane asked for just one wait.
    EXPECT_EQ(m_paneTimers->waits(), std::vector<double>{CalendarPane::tickInterval / 1000.0});

    // The time moves on; until the minute's wait passes, the pane still shows the old one.
    m_now = paneAt(10, 5);
    // Turning the real event loop must change nothing, since the pane's minute depends on the fake
    // timers alone.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    // 59 seconds fall one short of the wait, so the old heading stays although the clock already
    // says 10:05. The next second completes the minute and the pane reads the new time.
    m_paneTimers->advance(59);
    EXPECT_EQ(pane.header()->heading().status, u"Next: Standup in 10 minutes"_s);
    m_paneTimers->advance(1);
    EXPECT_EQ(pane.header()->heading().status, u"Now: Standup · until 10:30"_s);
    ASSERT_EQ(shown<ModuleRow>(u"calendarRow"_s).size(), 1);
    EXPECT_TRUE(shown<ModuleRow>(u"calendarRow"_s)[0]->content().selected);
    // And again a minute later, for as long as the pane lives.
    m_now = paneAt(10, 31);
    m_paneTimers->advance(60);
    EXPECT_EQ(pane.header()->heading().status, u"Nothing else today"_s);
    delete m_pane;
    m_pane = nullptr;
    // Deleting the pane must withdraw its wait, or a timer would be left to call into a destroyed
    // object.
    EXPECT_EQ(m_paneTimers->pending(), 0);
}

TEST_F(CalendarPaneTest, ADayOfAMeetingEveryMinuteShowsItsFirstRowsAndHowManyMore) {
    QList<CalendarEntry> minutes;
    // Index 718, the last, gives hour 10 + 11 and minute 58, so the final meeting starts at 21:58
    // and stays within the day. All start after 09:50, so none is dropped as over and the
    // remainder is exactly 719 less the row limit.
    for (int minute = 0; minute < 719; ++minute)
        minutes << paneMeeting(u"Tick"_s, 10 + minute / 60, minute % 60, 1, {});
    m_calendar->setAccess(CalendarController::Access::granted);
    m_calendar->setAgenda(CalendarAgenda(minutes));
    open();
    EXPECT_EQ(shown(u"calendarRow"_s).size(), CalendarPane::rowLimit);
    const QList<QLabel*> more = shown<QLabel>(u"calendarMore"_s);
    ASSERT_EQ(more.size(), 1);
    EXPECT_EQ(more[0]->text(), u"+%1 more"_s.arg(719 - CalendarPane::rowLimit));
    picture(u"more"_s);
}

TEST_F(CalendarPaneTest, ACalendarTheReadSkippedIsNamedWithWhy) {
    const struct {
        const char* what;
        bool folderIsLink;
        const char* line;
    } cases[] = {
        {"the folder is a link", true, "Skipped Calendars: it is a link."},
        {"a file over the cap", false, "Skipped big.ics: it is larger than 4 MB."},
        // A name is placed once: its own "%2" is not filled in again.
        {"a file over the cap named with a place marker", false, "Skipped x%2.ics: it is larger than 4 MB."},
    };
    for (const auto& c : cases) {
        testing::TempHome home;
        const QString folder = home.path() + u"/Calendars"_s;
        if (c.folderIsLink) {
            ASSERT_TRUE(QDir().mkpath(home.path() + u"/elsewhere"_s));
            // The link takes the name of the calendar folder and points to a real directory, so
            // the folder is refused for being a link and not for being absent.
            ASSERT_TRUE(QFile::link(home.path() + u"/elsewhere"_s, folder));
        } else {
            ASSERT_TRUE(QDir().mkpath(folder));
            // The file name is taken from the expected line: the second word of "Skipped big.ics:
            // it is…" is "big.ics:", and chopping one character drops the colon. The file is
            // closed at the end of this block, so all its bytes are written before the read.
            QFile big(folder + u'/' + QString::fromUtf8(c.line).section(u' ', 1, 1).chopped(1));
            ASSERT_TRUE(big.open(QIODevice::WriteOnly));
            // One byte more than the cap, the smallest size that is over it.
            big.write(QByteArray(DesktopEventSource::fileCap + 1, ' '));
        }
        readFolder(folder);
        open();
        const QList<QLabel*> skipped = shown<QLabel>(u"calendarSkipped"_s);
        ASSERT_EQ(skipped.size(), 1) << c.what;
        EXPECT_EQ(skipped[0]->text(), QString::fromUtf8(c.line)) << c.what;
        // The loop variable is a reference, so its address tells which case is running, and one
        // picture is taken.
        if (&c == &cases[1])
            picture(u"skipped"_s);
        // The pane goes before the controller it refers to, and both before `home` ends with this
        // round. The next readFolder then starts with no pane open.
        delete m_pane;
        m_pane = nullptr;
        m_calendar.reset();
    }
}

TEST_F(CalendarPaneTest, ASeriesCutOffByItsStepLimitShowsOnceAndTheStatusSaysSo) {
    testing::TempHome home;
    const QString folder = home.path() + u"/Calendars"_s;
    ASSERT_TRUE(QDir().mkpath(folder));
    // Counted from its first minute in 2020: reaching today takes millions of steps.
    QFile file(folder + u"/ticks.ics"_s);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Today lies about 3.6 million minutes after the start, well inside the COUNT of 100 million,
    // so the series really does reach this day.
    file.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Quillmoor tests//EN\r\n"
               "BEGIN:VEVENT\r\nUID:ticks\r\nSUMMARY:Ticks\r\nDTSTART:20200101T000000Z\r\n"
               "DTEND:20200101T000100Z\r\nRRULE:FREQ=MINUTELY;COUNT=100000000;BYSECOND=0\r\nEND:VEVENT\r\n"
               "END:VCALENDAR\r\n");
    // Closed before the read, since buffered bytes might not be in the file yet.
    file.close();
    // The one occurrence kept runs from 00:00 to 00:01. At the usual 09:50 it would be over and
    // have no row.
    m_now = paneAt(0, 0);
    readFolder(folder);
    open();
    // Its first minute of the day is the one shown.
    ASSERT_EQ(m_calendar->agenda().entries().size(), 1);
    EXPECT_EQ(m_calendar->agenda().entries().front().start(), paneAt(0, 0));
    const QList<ModuleRow*> rows = shown<ModuleRow>(u"calendarRow"_s);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0]->content().title, u"Ticks"_s);
    EXPECT_EQ(rows[0]->content().curtainSafeDetail, u"00:00–00:01"_s);
    const QList<QLabel*> status = shown<QLabel>(u"calendarSkipped"_s);
    ASSERT_EQ(status.size(), 1);
    EXPECT_EQ(status[0]->text(), u"A repeating event in ticks.ics repeats too often to list; it shows once."_s);
    // `home` ends with this body while the controller lives on in the fixture, so it is stopped
    // first.
    m_calendar->stop();
}

// skippedText needs no pane, so this test does without the fixture.
TEST(CalendarPaneCutSeries, TheStatusSaysWhatShowsOfSeriesCutShort) {
    const struct {
        // The two numbers count the series that show once and those left out: {1, 2} gives one
        // sentence for the single series and another for the two. Only the first calendar is
        // described in full; the rest are summed up as "Another calendar" or "2 more calendars".
        QList<CutSeries> cut;
        const char* line;
    } cases[] = {
        {{{u"work.ics"_s, 3, 0}}, "3 repeating events in work.ics repeat too often to list; each shows once."},
        {{{u"work.ics"_s, 0, 1}}, "A repeating event in work.ics took too long to expand and is left out."},
        {{{u"work.ics"_s, 1, 2}, {u"home.ics"_s, 1, 0}},
         "A repeating event in work.ics repeats too often to list; it shows once. 2 repeating events in work.ics "
         "took too long to expand and are left out. Another calendar has such events."},
        {{{u"a.ics"_s, 1, 0}, {u"b.ics"_s, 1, 0}, {u"c.ics"_s, 0, 1}},
         "A repeating event in a.ics repeats too often to list; it shows once. 2 more calendars have such events."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CalendarPane::skippedText({}, 0, c.cut), QString::fromUtf8(c.line));
    // Calendars with more events than are kept, named as given, "%1" and all.
    const struct {
        // As with the cut series, the first name is given and the others are counted, so three
        // names read as one "and 2 more calendars".
        QStringList crowded;
        const char* line;
    } crowdedCases[] = {
        {{u"big.ics"_s}, "big.ics holds too many events today; some are left out."},
        {{u"%2 team"_s, u"b.ics"_s, u"c.ics"_s},
         "%2 team and 2 more calendars hold too many events today; some of each are left out."},
    };
    for (const auto& c : crowdedCases)
        EXPECT_EQ(CalendarPane::skippedText({}, 0, {}, c.crowded), QString::fromUtf8(c.line));
    // With several kinds of trouble the skipped calendars come first, then the crowded ones, and
    // the files beyond the limit last.
    EXPECT_EQ(CalendarPane::skippedText({{u"Holidays"_s, SkippedCalendar::Why::tooSlow}}, 3, {}, {u"big.ics"_s}),
              u"Skipped Holidays: it took too long to read. big.ics holds too many events today; some are left out. "
              "Only the first 200 calendar files by name are read; 3 more are left out."_s);
    EXPECT_EQ(CalendarPane::skippedText({{u"big.ics"_s, SkippedCalendar::Why::tooLarge}}, 0, {{u"work.ics"_s, 1, 0}}),
              u"Skipped big.ics: it is larger than 4 MB. A repeating event in work.ics repeats too often to list; "
              "it shows once."_s);
}

TEST_F(CalendarPaneTest, AnUnchangedCalendarReadAgainPublishesNothingAndRebuildsNothing) {
    testing::TempHome home;
    const QString folder = home.path() + u"/Calendars"_s;
    ASSERT_TRUE(QDir().mkpath(folder));
    // 09:00Z is 10:00 in the pane's zone, still ahead of 09:50, so the meeting has a row.
    const QByteArray work = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:review\r\nSUMMARY:Review\r\n"
                            "DTSTART:20261214T090000Z\r\nDTEND:20261214T093000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    const auto write = [&] {
        QFile file(folder + u"/work.ics"_s);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(work);
    };
    write();
    readFolder(folder);
    open();
    const QList<ModuleRow*> rows = shown<ModuleRow>(u"calendarRow"_s);
    ASSERT_EQ(rows.size(), 1);
    // QPointer turns null when its object is destroyed, so it can tell a row that was kept from an
    // identical one built in its place.
    const QPointer<ModuleRow> row = rows.front();
    int changes = 0;
    // Connected after the first read, so only signals from the second one are counted.
    QObject::connect(m_calendar.get(), &CalendarController::changed, [&] { ++changes; });
    const int readers = m_source->readersStarted();

    // The same bytes written again: the file is read again, and gives the same agenda.
    write();
    {
        QFile file(folder + u"/work.ics"_s);
        // setFileTime needs an open file. ReadWrite keeps the contents, where WriteOnly alone
        // would empty the file.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // The first write was moments ago, so ten seconds back gives the file a different
        // modification time with the same bytes.
        file.setFileTime(QDateTime::currentDateTime().addSecs(-10), QFileDevice::FileModificationTime);
    }
    m_now += CalendarController::readInterval;
    m_calendar->refreshAuthorization();
    // Checked so that the wait below cannot pass simply because no read had begun.
    ASSERT_TRUE(m_calendar->loading());
    {
        testing::HangGuard guard("the second read");
        while (m_calendar->loading())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    // Any row released by a rebuild would be destroyed in these rounds, which makes the check on
    // `row` meaningful.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Without proof that another reader ran, the zero changes below would say nothing.
    EXPECT_GT(m_source->readersStarted(), readers);
    EXPECT_EQ(changes, 0);
    ASSERT_FALSE(row.isNull());
    EXPECT_EQ(shown<ModuleRow>(u"calendarRow"_s), QList<ModuleRow*>{row.data()});
    delete m_pane;
    m_pane = nullptr;
    m_calendar->stop();
}

// A read that says what it left out, as the real source says it.
class LeftOutEventSource final : public EventSource {
public:
    EventRead read;
    bool answers() const override { return true; }
    std::function<EventRead()> readJob(double, double, Progress = {}) override {
        // The job holds its own copy of the read, taken when it is made, so it does not depend on
        // the source afterwards. The requested range is ignored.
        return [read = read] { return read; };
    }
    void setWatching(bool) override {}
    QString makeFolder() override { return {}; }
};

TEST_F(CalendarPaneTest, TheStatusNamesTheCalendarsLeftOutBesideTheMeetingsThatShow) {
    auto source = std::make_shared<LeftOutEventSource>();
    source->read.answered = true;
    source->read.entries = {paneMeeting(u"Standup"_s, 10, 0, 30, u"https://zoom.us/j/123456789"_s),
                            paneMeeting(u"Design review"_s, 11, 0, 60, u"Room 4"_s)};
    source->read.skipped = {{u"Holidays (subscribed)"_s, SkippedCalendar::Why::tooSlow}};
    source->read.crowded = {u"team-rota.ics"_s};
    CalendarController::Platform platform;
    platform.source = source;
    platform.timers = std::make_shared<FakeTimers>(m_now);
    platform.clock = [this] { return m_now; };
    platform.calendar = Calendar(kCalendarPaneZone);
    platform.calendarApplication = [] { return true; };
    platform.followActivation = false;
    // Runs the job and hands over its result within the call, so the read needs no event loop and
    // the pane can be opened straight after start().
    platform.dispatch = [](std::function<EventRead()> job, std::function<void(EventRead)> done) { done(job()); };
    m_calendar = std::make_unique<CalendarController>(m_defaults, true, std::move(platform));
    m_calendar->start();
    open();
    const QList<QLabel*> status = shown<QLabel>(u"calendarSkipped"_s);
    ASSERT_EQ(status.size(), 1);
    EXPECT_EQ(status[0]->text(), u"Skipped Holidays (subscribed): it took too long to read. team-rota.ics holds too "
                                 "many events today; some are left out."_s);
    EXPECT_EQ(shown(u"calendarRow"_s).size(), 2);
    picture(u"left-out"_s);
    delete m_pane;
    m_pane = nullptr;
    m_calendar->stop();
}

TEST_F(CalendarPaneTest, TheCurtainHidesEverythingButTheFooter) {
    m_calendar->setAccess(CalendarController::Access::granted);
    m_calendar->setAgenda(CalendarAgenda({paneMeeting(u"Secret plan"_s, 10, 0, 30, {})}));
    // Set before the pane is opened, so it is built with the details already hidden. The 10:00
    // meeting would otherwise have a row and a heading of its own.
    m_context.setCurtain(Curtain(CurtainLevel::details, {}, std::nullopt));
    CalendarPane& pane = open();
    EXPECT_EQ(pane.header()->heading().status, u"Hidden"_s);
    // A null name matches objects of any name, so the bars are found by type alone.
    EXPECT_EQ(shown<CurtainBar>(QString()).size() >= 1, true);
    EXPECT_TRUE(shown(u"calendarRow"_s).isEmpty());
    EXPECT_EQ(shown(u"calendarCurtain"_s).size(), 1);
    EXPECT_EQ(shown(u"calendarFooter"_s).size(), 1);
    picture(u"curtain"_s);
}

TEST_F(CalendarPaneTest, PickingALeadStoresIt) {
    CalendarPane& pane = open();
    // Emitting the picker's signal stands in for a user's choice of five minutes. The choice must
    // reach both the controller and the preferences that SetUp gave it.
    Q_EMIT pane.leadPicker()->selectionChanged(QVariant(qint64(5)));
    EXPECT_EQ(m_calendar->lead(), MeetingReminderLead::fiveMinutes);
    EXPECT_EQ(m_defaults.number(u"meetingReminderLead"_s), 5);
}

}  // namespace
}  // namespace quillmoor
