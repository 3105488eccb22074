/*
 * Shows the flight controller's reading as a list of aircraft, or as a card that explains why
 * there is no list. ScheduledPaneBody supplies the time and calls refresh() on its ticks and after
 * a change of the controller or the curtain. refresh() compares what should show with what was
 * shown last and calls rebuild() only on a difference. rebuild() replaces the whole body, so the
 * widgets handed out by the accessors are valid only until the next rebuild and may be null.
 * Buttons put questions to the controller, whose changes come back along the same path.
 */
#include "app/views/flights/flights_pane.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLocale>
#include <QtCore/QPointer>
#include <QtGui/QDesktopServices>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/controllers/flights/flights_controller.h"
#include "app/ui/retired_widgets.h"
#include "app/ui/accessible_roles.h"
#include "app/ui/curtain_views.h"
#include "app/ui/scheduled_pane_body.h"
#include "app/ui/module_chrome.h"
#include "app/ui/pane_chrome.h"
#include "app/ui/plain_label.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_symbols.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/surfaces.h"
#include "app/ui/view_environment.h"

namespace quillmoor {

using namespace Qt::StringLiterals;
namespace FPT = QuillmoorTheme;

namespace {

QString flightsPaneText(const char* english, const char* comment = nullptr) {
    // Qt uses the comment as part of the lookup key, so the same English text with another comment
    // is a separate translation.
    return QCoreApplication::translate("Quillmoor", english, comment);
}

constexpr double kFlightsEmptySymbolSize = 15;
constexpr double kFlightsEmptyRadius = 14;

// The status symbol of the empty card, hidden from screen readers (the title says it).
class FlightsStatusGlyph final : public QWidget {
public:
    FlightsStatusGlyph(QString symbol, QWidget* parent) : QWidget(parent), m_symbol(std::move(symbol)) {
        // The widget is an 18 px square and the 15 px image is drawn from (1, 1), which leaves 1
        // px before it and 2 px after it.
        setFixedSize(int(kFlightsEmptySymbolSize + 3), int(kFlightsEmptySymbolSize + 3));
        hideFromAccessibility(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The image is requested at the widget's current pixel ratio but drawn into a rectangle in
        // logical pixels, so a move to a screen with another scale is picked up at the next paint.
        painter.drawImage(QRectF(1, 1, kFlightsEmptySymbolSize, kFlightsEmptySymbolSize),
                          QuillmoorSymbols::image(m_symbol, kFlightsEmptySymbolSize, FPT::secondary(),
                                                  devicePixelRatioF()));
    }

private:
    QString m_symbol;
};

QLabel* flightsWrappingLabel(const QString& text, FPT::Font font, const QColor& color, QWidget* parent) {
    QLabel* label = plainLabel(text, FPT::font(font), color, parent);
    label->setWordWrap(true);
    return label;
}

}  // namespace

// ---------------------------------------------------------------- the empty card

QString FlightsEmptyState::title(FlightsReading::Status status) {
    // There is no default case, so a compiler that warns about unhandled enumerators will point
    // here when a status is added. A live status leaves the switch: on this card it means that the
    // reading is current but lists no aircraft.
    switch (status) {
    case FlightsReading::Status::disabled:
        return flightsPaneText("Flights is off");
    case FlightsReading::Status::unconfigured:
        return flightsPaneText("Choose an area first");
    case FlightsReading::Status::unavailable:
        return flightsPaneText("No live coverage here");
    case FlightsReading::Status::stale:
        return flightsPaneText("Reports are stale");
    case FlightsReading::Status::live:
        break;
    }
    return flightsPaneText("No aircraft in range");
}

QString FlightsEmptyState::symbol(FlightsReading::Status status) {
    switch (status) {
    case FlightsReading::Status::disabled:
        return u"airplane.circle"_s;
    case FlightsReading::Status::unconfigured:
        return u"mappin.and.ellipse"_s;
    case FlightsReading::Status::unavailable:
        return u"antenna.radiowaves.left.and.right.slash"_s;
    case FlightsReading::Status::stale:
        return u"clock.arrow.circlepath"_s;
    case FlightsReading::Status::live:
        break;
    }
    // Reached for a live reading, paired with the "No aircraft in range" title.
    return u"airplane"_s;
}

QString FlightsEmptyState::buttonTitle(FlightsReading::Status status) {
    // These two statuses need a change in the settings, so asking again would not help. The
    // constructor tests the same pair to choose the button's action; change both together, or the
    // title and the action will disagree.
    if (status == FlightsReading::Status::disabled || status == FlightsReading::Status::unconfigured)
        return flightsPaneText("Open Flights settings");
    return flightsPaneText("Check again");
}

FlightsEmptyState::FlightsEmptyState(FlightsReading::Status status, const QString& detail, std::function<void()> check,
                                     std::function<void()> setup, QWidget* parent)
    : QWidget(parent), m_status(status) {
    setObjectName(u"flightsEmpty"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);

    auto* first = new QHBoxLayout();
    first->setSpacing(12);
    // Aligned to the top so that the symbol stays beside the title when the detail text wraps over
    // several lines.
    first->addWidget(new FlightsStatusGlyph(symbol(status), this), 0, Qt::AlignTop);
    auto* words = new QVBoxLayout();
    words->setSpacing(4);
    m_title = plainLabel(title(status), FPT::font(FPT::Font::headline), FPT::text(), this);
    m_title->setObjectName(u"flightsEmptyTitle"_s);
    words->addWidget(m_title);
    m_detail = flightsWrappingLabel(detail, FPT::Font::callout, FPT::secondary(), this);
    m_detail->setObjectName(u"flightsEmptyDetail"_s);
    words->addWidget(m_detail);
    first->addLayout(words, 1);
    column->addLayout(first);

    auto* second = new QHBoxLayout();
    second->setSpacing(8);
    m_button = QuillmoorButton::action(buttonTitle(status), true, false, this);
    m_button->setObjectName(u"flightsEmptyAction"_s);
    const bool opensSettings =
        status == FlightsReading::Status::disabled || status == FlightsReading::Status::unconfigured;
    // Only the callback that fits the status is kept; the other is dropped with the constructor's
    // arguments. The card's status never changes, so the choice is made once.
    std::function<void()> action = opensSettings ? std::move(setup) : std::move(check);
    // Either callback may be empty, and calling an empty std::function throws, hence the test at
    // the click.
    connect(m_button, &QAbstractButton::clicked, this, [action] {
        if (action)
            action();
    });
    second->addWidget(m_button);
    second->addStretch(1);
    column->addLayout(second);
}

void FlightsEmptyState::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Contrast is read at each paint and not stored, so a repaint is enough to follow a change of
    // that setting.
    paintSurface(painter, QRectF(rect()), kFlightsEmptyRadius, ViewContext::of(this).environment().highContrast());
}

// ---------------------------------------------------------------- the pane

FlightsPane::FlightsPane(FlightsController& flights, std::function<void()> onSettings, std::function<double()> now,
                         QWidget* parent, std::shared_ptr<TimerSource> timers)
    : QWidget(parent), m_flights(flights), m_onSettings(std::move(onSettings)), m_now(std::move(now)) {
    // The fallback clock refers to the controller and not to the pane, so the controller must
    // outlive its use. It has to be set before m_now is passed to the body below.
    if (!m_now)
        m_now = [&flights] { return flights.now(); };
    setObjectName(u"modulePane-flights"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    //: The Flights pane's status line; Vantorel is the flight service.
    m_header = new PaneHeader({u"Flights"_s, flightsPaneText("Nearby reported aircraft · Vantorel")}, nullptr, this);
    layout->addWidget(m_header);
    m_curtain.addNotice(layout);
    m_body = new ScheduledPaneBody(this, layout, m_now, [this](double at) { refresh(at); }, std::move(timers));
    // Changes go through scheduleRefresh() because refresh() needs a time, which the body supplies
    // from the same clock as for the ticks.
    connect(&m_flights, &FlightsController::changed, m_body, &ScheduledPaneBody::scheduleRefresh);
    m_curtain.follow([this] { m_body->scheduleRefresh(); });
    // Started last, once the header, the curtain and the connections are in place.
    m_body->start(tickInterval);
}

FlightsReading FlightsPane::shownReading(double at) const {
    // Any reading the controller still holds is ignored while the module is off, so old aircraft
    // do not stay on show. While it is on, the reading is worked out for `at`, so what shows can
    // change without a signal from the controller.
    return m_flights.enabled() ? m_flights.reading().current(at) : FlightsReading();
}

void FlightsPane::refresh(double at) {
    const FlightsReading reading = shownReading(at);
    const bool hidden = curtained();
    // The ticks come every second; the body changes only when what it shows does.
    if (m_built && reading == m_shown && hidden == m_shownCurtained)
        return;
    // The flag is needed for the first pass. m_shown starts as a default reading, which is also
    // what shownReading() returns while Flights is off, so without the flag such a pane would look
    // up to date and its body would never be built.
    m_built = true;
    m_shown = reading;
    m_shownCurtained = hidden;
    rebuild(reading, hidden);
}

void FlightsPane::rebuild(const FlightsReading& reading, bool hidden) {
    retireLayoutItems(m_body->layout());
    // The widgets behind these pointers have just been retired. They are cleared before anything
    // new is built, so that the accessors return null for each part that this pass leaves out.
    m_empty = nullptr;
    m_count = nullptr;
    m_rows.clear();
    m_curtainBar = nullptr;
    m_overhead = nullptr;
    m_speak = nullptr;

    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(20);
    if (hidden) {
        // Nothing of the reading, its buttons or its footnote shows under the curtain.
        auto* bar = new CurtainBar(Curtain::placeholder(), content);
        bar->setObjectName(u"flightsCurtainBar"_s);
        m_curtainBar = bar;
        stack->addWidget(bar, 0, Qt::AlignLeft);
    } else {
        // Both conditions count: a live reading without aircraft gets the card, and so does a
        // stale one that still has aircraft in it.
        const bool listed = reading.status == FlightsReading::Status::live && !reading.aircraft.isEmpty();
        if (listed) {
            stack->addWidget(buildAircraft(reading, content));
        } else {
            // The card keeps these callbacks for itself, so they hold a weak pointer and do
            // nothing once the pane is gone.
            QPointer<FlightsPane> self(this);
            m_empty = new FlightsEmptyState(
                reading.status, reading.answer(),
                [self] {
                    // On the card, "Check again" puts the same question as the "What’s overhead?"
                    // button below it.
                    if (self)
                        self->m_flights.askOverhead(false);
                },
                [self] {
                    if (self && self->m_onSettings)
                        self->m_onSettings();
                },
                content);
            stack->addWidget(m_empty);
        }

        auto* buttons = new QWidget(content);
        buttons->setObjectName(u"flightsQuestion"_s);
        auto* row = new QHBoxLayout(buttons);
        row->setContentsMargins(0, 0, 0, 0);
        m_overhead = QuillmoorButton::action(flightsPaneText("What’s overhead?"), false, false, buttons);
        m_overhead->setObjectName(u"flightsOverhead"_s);
        connect(m_overhead, &QAbstractButton::clicked, this, [this] { m_flights.askOverhead(false); });
        row->addWidget(m_overhead, 0, Qt::AlignVCenter);
        m_speak = QuillmoorButton::action(flightsPaneText("Speak answer"), false, false, buttons);
        m_speak->setObjectName(u"flightsSpeak"_s);
        // An answer can be spoken for any live reading, even one without aircraft. The other
        // question button stays enabled for every status.
        m_speak->setEnabled(reading.status == FlightsReading::Status::live);
        // The argument is all that separates the two questions: true here, false for the button
        // beside it.
        connect(m_speak, &QAbstractButton::clicked, this, [this] { m_flights.askOverhead(true); });
        row->addWidget(m_speak, 0, Qt::AlignVCenter);
        row->addStretch(1);
        stack->addWidget(buttons);

        auto* footnote = flightsWrappingLabel(
            flightsPaneText("Reported altitude is above sea level. Coverage does not include every aircraft."),
            FPT::Font::caption, FPT::secondary(), content);
        footnote->setObjectName(u"flightsFootnote"_s);
        stack->addWidget(footnote);
    }
    stack->addStretch(1);
    auto* scroll = new ModuleScroll(content, m_body->widget());
    m_body->layout()->addWidget(scroll, 1);
    // Qt does not show a child at once when it is added to a parent that is already visible, so
    // the new body is shown explicitly. updateGeometry() then tells the surrounding layout that
    // the pane's size hint may have changed.
    scroll->show();
    updateGeometry();
}

QWidget* FlightsPane::buildAircraft(const FlightsReading& reading, QWidget* parent) {
    auto* section = new QWidget(parent);
    section->setObjectName(u"flightsAircraft"_s);
    auto* rows = new QVBoxLayout(section);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    //: The Flights pane's count line; %1 is the number of aircraft (every one counted, listed or not).
    m_count = flightsWrappingLabel(
        flightsPaneText("%1 aircraft within your nearby radius.").arg(QLocale().toString(qlonglong(reading.aircraft.size()))),
        FPT::Font::callout, FPT::secondary(), section);
    m_count->setObjectName(u"flightsCount"_s);
    rows->addWidget(m_count);
    // The count above covers the whole reading, but rows are made only for aircraft with a link.
    // With five aircraft, two of them without a page, the line says 5 and three rows follow.
    for (const NearbyAircraft& aircraft : reading.aircraft) {
        // Only aircraft with a page on the flight service get a row.
        const std::optional<QUrl> link = aircraft.link(m_flights.endpoints());
        if (!link)
            continue;
        auto* words = new QWidget;
        auto* column = new QVBoxLayout(words);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        QLabel* identity = plainLabel(aircraft.identity, FPT::font(FPT::Font::headline), FPT::text(), words);
        QLabel* summary = flightsWrappingLabel(aircraft.summary(), FPT::Font::callout, FPT::secondary(), words);
        for (QLabel* line : {identity, summary}) {
            // Inside the row (a button) a label would take the button's text role, which
            // the application palette sets, not these colours.
            line->setForegroundRole(QPalette::WindowText);
            column->addWidget(line);
        }
        QuillmoorButton* row = QuillmoorButton::row(words, 8, section);
        row->setObjectName(u"flightsAircraft-"_s + aircraft.id());
        //: Screen reader label of an aircraft row: its spoken summary, then what the row does.
        row->setAccessibleName(aircraft.summary() + flightsPaneText(" Open aircraft in Vantorel"));
        // The row is built as a button but announced as a link, because a click opens a page
        // outside the application and changes nothing in the pane.
        setAccessibleRole(row, QAccessible::Link);
        // The handler keeps its own copy of the address, since the optional ends with this pass of
        // the loop. With the row as context, the connection ends when the row is destroyed.
        const QUrl url = *link;
        connect(row, &QAbstractButton::clicked, row, [url] { QDesktopServices::openUrl(url); });
        // Kept in display order, but an index here need not match one in the reading: if the
        // second aircraft has no page, the second row is the third aircraft.
        m_rows.append(row);
        rows->addWidget(rowButtonSlot(row));
    }
    return section;
}

}  // namespace quillmoor

#include "moc_flights_pane.cpp"
