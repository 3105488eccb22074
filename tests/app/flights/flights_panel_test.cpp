/*
 * Renders the open panel with one aircraft in it and measures pixels, to show that the row's
 * labels keep the theme's colours when the application's button text colour changes. The fixture
 * runs the store on a fake clock and the controller on a fixed pointer. A reading decoded from a
 * test board goes to the flights controller before the panel opens, and the opening animation is
 * waited out before the view is used. The test then repaints that same view under two palettes.
 */
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QScopeGuard>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>

#include "../store/store_test_support.h"
#include "app/views/flights/flights_pane.h"
#include "app/controllers/flights/flights_controller.h"
#include "app/controllers/modules/module_center.h"
#include "app/panel/notch_panel.h"
#include "app/panel/notch_pointer.h"
#include "app/panel/notch_view.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_theme.h"
#include "core/flights/flights_board.h"
#include "flights_test_boards.h"
#include "support/temp_home.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

struct PanelStillPointer final : NotchPointer {
    QPointF position() const override { return {0, 900}; }
    double uptime() const override { return 100; }
};

// The brightest grey level inside `area` (device-independent pixels) of a render at `scale`.
int brightestIn(const QImage& image, const QRect& area, int scale) {
    // QRect's right and bottom are inclusive, hence the <= in both loops. A 10 by 5 label at (3,
    // 4) with scale 2 is scanned over x 6 to 25 and y 8 to 17; an empty area gives 0.
    int brightest = 0;
    const QRect pixels(area.topLeft() * scale, area.size() * scale);
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            brightest = std::max(brightest, qGray(image.pixel(x, y)));
    }
    return brightest;
}

class FlightsInPanelTest : public ::testing::Test {
protected:
    FlightsInPanelTest() : m_store(true, m_clock.environment()), m_controller(&m_store, &m_pointer) {}
    // Runs while the store, clock and panel controller are still alive, because members are
    // destroyed after this body.
    ~FlightsInPanelTest() override { testing::settle(m_store); }

    // The open panel on Flights, with one aircraft near a home the board covers and a
    // page host for its row.
    NotchView& openOnAircraft() {
        FlightsController& flights = m_store.modules().flights();
        flights.setDiagnosticWeb(QUrl(u"https://flights.example"_s));
        const FlightsPlace home = *FlightsPlace::make(53.35, -6.26, u"Home"_s, 5);
        const double at = flights.now();
        const auto board =
            FlightsBoard::decode(testing::flightsBoardJson(at, home, {{"abcdef", 1.1, "RYR123"}}), at);
        EXPECT_TRUE(board);
        flights.setDiagnosticReading(board->reading(home, at), home);
        m_store.modules().setEnabled(QuillmoorModuleID::flights, true);
        m_controller.start();
        m_store.openPanel(QuillmoorModuleID::flights, false, false);
        NotchView& view = *m_controller.view();
        pump();
        view.refresh();
        QElapsedTimer timer;
        timer.start();
        // The limit is real time, not the fake clock, so an animation that never ends costs about
        // a minute rather than hanging the test.
        while (view.islandAnimating() && timer.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        pump();
        return view;
    }
    static void pump() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            // processEvents alone can leave deleteLater requests queued when no event loop is
            // running, so they are delivered explicitly; repeating covers work posted by an
            // earlier round.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    testing::TempHome m_home;
    testing::FakeClock m_clock;
    PanelStillPointer m_pointer;
    QuillmoorStore m_store;
    NotchPanel m_controller;
};

// The panel is dark whatever the application's palette says a button's text is: the
// callsign draws in the text colour and the summary in the secondary one.
TEST_F(FlightsInPanelTest, AnAircraftRowDrawsItsCallsignAndSummaryInTheirOwnColours) {
    const QPalette before = QApplication::palette();
    // The palette is process-wide, so the guard puts it back even when an ASSERT returns early.
    const auto restore = qScopeGuard([&before] { QApplication::setPalette(before); });
    NotchView& view = openOnAircraft();
    FlightsPane* pane = view.findChild<FlightsPane*>();
    ASSERT_NE(pane, nullptr);
    ASSERT_EQ(pane->aircraftRows().size(), 1);
    const QList<QLabel*> lines = pane->aircraftRows().first()->findChildren<QLabel*>();
    ASSERT_EQ(lines.size(), 2);
    ASSERT_EQ(lines[0]->text(), u"RYR123"_s);
    ASSERT_TRUE(lines[1]->text().startsWith(u"RYR123, 1.1 kilometers north"_s)) << lines[1]->text().toStdString();

    const int text = qGray(QuillmoorTheme::text().rgb());
    // The secondary colour may be translucent, so its expected grey over black is alpha times its
    // own grey: white at 0.6 would give 153.
    const int secondary = qRound(QuillmoorTheme::secondary().alphaF() * qGray(QuillmoorTheme::secondary().rgb()));
    const struct {
        const char* name;
        QColor buttonText;
    } palettes[] = {{"button-text-dark", QColor(0, 0, 0)}, {"button-text-white", QColor(255, 255, 255)}};
    // Black and white are the two extremes: a callsign that took the black would fall below its
    // lower bound, and a summary that took it would miss its range.
    for (const auto& palette : palettes) {
        SCOPED_TRACE(palette.name);
        QPalette application = before;
        application.setColor(QPalette::ButtonText, palette.buttonText);
        QApplication::setPalette(application);
        pump();
        constexpr int scale = 2;
        QImage image(view.size() * scale, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::transparent);
        view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        QDir().mkpath(QString::fromUtf8(QUILLMOOR_GALLERY_DIR));
        image.save(QString::fromUtf8(QUILLMOOR_GALLERY_DIR) + u"/flights-in-panel-"_s +
                   QString::fromLatin1(palette.name) + u".png"_s);
        const auto area = [&view](const QLabel* label) { return QRect(label->mapTo(&view, QPoint()), label->size()); };
        // Antialiasing dims the glyph edges, so the brightest pixel stands for the label's colour,
        // with 16 grey levels of slack.
        EXPECT_GE(brightestIn(image, area(lines[0]), scale), text - 16);
        EXPECT_NEAR(brightestIn(image, area(lines[1]), scale), secondary, 16);
    }
}

}  // namespace
}  // namespace quillmoor
