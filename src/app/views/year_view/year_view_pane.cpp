/*
 * Shows the year as day dots or a life as week dots, and rebuilds the whole body on each change
 * instead of updating it in place. lens(), now() and calendar() prefer a diagnostic fixture to the
 * pane's own state; snapshot() joins the moment and calendar with the stored life data, and
 * render() picks one of five contents from the result. Choosing a lens renders directly, while
 * saving or clearing life data goes to the module center, whose yearViewChanged signal leads back
 * to render(). The day refresh feeds in new moments while the panel is visible. The field and
 * legend pointers refer to the current body and are reset by the next render().
 */
#include "app/views/year_view/year_view_pane.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>

#include "app/controllers/modules/module_center.h"
#include "app/views/year_view/dot_fields.h"
#include "app/views/year_view/life_data_editor.h"
#include "app/ui/accessible_roles.h"
#include "app/ui/module_chrome.h"
#include "app/ui/pane_chrome.h"
#include "app/ui/percent_text.h"
#include "app/ui/plain_label.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_segmented.h"
#include "app/ui/quillmoor_symbols.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/view_environment.h"

namespace quillmoor {

namespace {

namespace T = QuillmoorTheme;

// Callers insert numbers with arg() after the lookup, so a translation has to keep its %1 and %2
// but may move them.
QString yearViewPaneText(const char* text, const char* comment = nullptr) {
    return QCoreApplication::translate("Quillmoor", text, comment);
}

QFont yearViewHeadlineFont() {
    QFont font(T::family());
    font.setPixelSize(22);
    font.setWeight(QFont::Light);
    return font;
}

// Wrapping is off by default, which suits the short captions that share a row; the explanatory
// paragraphs pass true so that they grow in height instead of widening the pane.
QLabel* yearViewText(const QString& text, T::Font font, const QColor& color, QWidget* parent,
                        bool wraps = false) {
    QLabel* label = plainLabel(text, T::font(font), color, parent);
    label->setWordWrap(wraps);
    return label;
}

// Side and top margins are zero because the surrounding pane supplies them; the bottom margin is
// the caller's choice.
QVBoxLayout* yearViewColumn(QWidget* widget, int spacing, int bottom) {
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, bottom);
    layout->setSpacing(spacing);
    return layout;
}

// "43%" then " of the year", the suffix appended as is.
QString yearViewProgress(const YearViewSnapshot& snapshot) {
    return PercentText::format(snapshot.yearProgress()) + QStringLiteral(" of the year");
}

}  // namespace

// The initial state must be complete before the first render(): the switch is built from lens(),
// and render() sets that switch and adds to m_bodyLayout. syncRefresh() comes last, once the
// nowChanged handler is connected.
YearViewPane::YearViewPane(ModuleCenter& modules, bool visible, QWidget* parent,
                                 std::optional<YearViewDayRefresh::Sources> sources)
    : QWidget(parent),
      m_modules(modules),
      m_visible(visible),
      m_now(modules.now()),
      m_refresh(sources ? *sources : YearViewDayRefresh::systemSources()) {
    setObjectName(QStringLiteral("modulePane-perspective"));
    // Given sources replace the system calendar here and the module clock just below, so the first
    // render and the later refreshes draw on the same clock and calendar.
    m_currentCalendar = sources ? sources->calendar : std::function<Calendar()>(&Calendar::current);
    if (sources)
        m_now = sources->now();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Lenses travel through the segmented control as ints inside QVariants. setSelection() in
    // render() wraps the lens the same way, so its value matches one of these options.
    m_switch = new QuillmoorSegmented(
        //: Screen-reader label of the Perspective pane's lens switch.
        yearViewPaneText("Perspective lens"),
        {QVariant::fromValue(int(YearViewLens::year)), QVariant::fromValue(int(YearViewLens::life))},
        QVariant::fromValue(int(lens())), [](const QVariant& option) { return lensTitle(YearViewLens(option.toInt())); });
    connect(m_switch, &QuillmoorSegmented::selectionChanged, this,
            [this](const QVariant& option) { chooseLens(YearViewLens(option.toInt())); });
    //: Title and status line of the Perspective pane.
    m_header = new PaneHeader({yearViewPaneText("Perspective"), yearViewPaneText("A little room to see the whole")},
                              m_switch, this);
    layout->addWidget(m_header);
    m_bodyLayout = new QVBoxLayout;
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_bodyLayout, 1);

    // Records the starting state before the signal is connected, so the handler can tell data
    // being cleared from data that was never there.
    m_hadLife = m_modules.yearView().life.has_value();
    connect(&m_modules, &ModuleCenter::yearViewChanged, this, [this] {
        // Cleared from anywhere (the settings too): back to the year.
        const bool hasLife = m_modules.yearView().life.has_value();
        // Reacts to the change from set to unset, not to the absence of data. Someone reading the
        // invitation on the life lens, with nothing stored before or after, is therefore not
        // thrown back to the year.
        if (m_hadLife && !hasLife)
            m_lens = YearViewLens::year;
        m_hadLife = hasLife;
        render();
    });
    // After construction this is the one place where m_now moves on, so the dots and counts of the
    // pane change together.
    connect(&m_refresh, &YearViewDayRefresh::nowChanged, this, [this](double now) {
        m_now = now;
        render();
    });
    // The curtain setting comes from the view context, so a change there can swap the life view
    // for the curtained one and needs a new body.
    watchViewContext(this, [this] { render(); });
    render();
    syncRefresh();
}

// Closes an open sheet while the pane's members still exist. QDialog treats a close as a
// rejection, so the save callback, which uses this pane, does not run.
YearViewPane::~YearViewPane() {
    if (m_editor)
        m_editor->close();
}

QString YearViewPane::lensTitle(YearViewLens lens) {
    switch (lens) {
    case YearViewLens::year:
        //: Segment of the Perspective pane's lens switch.
        return yearViewPaneText("This year");
    case YearViewLens::life:
        //: Segment of the Perspective pane's lens switch.
        return yearViewPaneText("Life in weeks");
    }
    // Reached for a value outside the enum, which is possible because the switch casts plain ints
    // to the lens type.
    return {};
}

// Starts or stops the refresh without rendering; the shown date then follows when nowChanged
// arrives.
void YearViewPane::setPanelVisible(bool visible) {
    m_visible = visible;
    syncRefresh();
}

// Only while the panel is open and no fixture fixes the date.
void YearViewPane::syncRefresh() {
    m_refresh.setRunning(m_visible && !m_modules.diagnosticYearView);
}

// A fixture overrides the lens, the moment and the calendar alike, so what is drawn does not mix
// fixed and live values. The stored life data is still read from the module center.
YearViewLens YearViewPane::lens() const {
    return m_modules.diagnosticYearView ? m_modules.diagnosticYearView->lens : m_lens;
}

// The choice is kept in m_lens even under a fixture; render() then asks lens() and puts the switch
// back to the fixture's lens.
void YearViewPane::chooseLens(YearViewLens lens) {
    m_lens = lens;
    render();
}

double YearViewPane::now() const {
    return m_modules.diagnosticYearView ? m_modules.diagnosticYearView->now : m_now;
}

Calendar YearViewPane::calendar() const {
    return m_modules.diagnosticYearView ? m_modules.diagnosticYearView->calendar : m_currentCalendar();
}

// Computed afresh on each call from the current moment, calendar and stored data, so there is no
// cached reading to invalidate.
YearViewSnapshot YearViewPane::snapshot() const {
    return YearViewSnapshot(now(), calendar(), m_modules.yearView().life);
}

// Replaces the body in three steps: retire the old one, choose and build the new content, then
// wrap it in a scroll. The order of the cases matters. The year lens needs no life data and comes
// first; the curtain is tested before the life view, so hidden data is never built into widgets;
// and the last case is left with data that is stored but yields no life reading.
void YearViewPane::render() {
    m_switch->setSelection(QVariant::fromValue(int(lens())));
    // The scroll around the old body goes with it (the frame's scroll lies beside it).
    if (m_bodyFrame) {
        // Deletion is deferred because render() can be running inside a click on a button of this
        // very body, as with "Clear life data". Hiding at once keeps the old widgets from showing
        // or taking layout space until the event loop removes them.
        for (QWidget* old : {static_cast<QWidget*>(m_bodyFrame), m_bodyFrame->target()}) {
            old->hide();
            old->deleteLater();
        }
        m_bodyFrame = nullptr;
    }
    // These point into the body just retired. Each view sets the ones it creates, so the others
    // stay null: the invitation, for one, has neither field nor legend.
    m_yearField = nullptr;
    m_weekField = nullptr;
    m_legend = nullptr;
    const YearViewSnapshot reading = snapshot();
    const bool stored = m_modules.yearView().life.has_value();
    if (lens() == YearViewLens::year) {
        m_content = Content::year;
        // Builds from its own snapshot() call rather than from the reading above, which here
        // serves the life cases.
        m_body = yearLensView();
    } else if (stored && ViewContext::of(this).environment().curtain.hides(CurtainPane::yearView)) {
        m_content = Content::curtained;
        m_body = curtainedView();
    } else if (reading.life) {
        m_content = Content::life;
        m_body = lifeView(*reading.life);
    } else if (!stored) {
        m_content = Content::invitation;
        m_body = invitation();
    } else {
        // Stored data without a life reading means that the birth date lies after the pane's
        // today, for instance when the computer's clock has been set back.
        m_content = Content::checkDate;
        m_body = checkDateView();
    }
    // On a short panel the body scrolls: its dot fields keep their fixed heights, and what
    // follows them is never laid over them. The scroll reaches 8 beyond the pane's edges,
    // so its content lines up with the header. Built around the finished body, so the
    // pane is measured by it.
    m_bodyFrame = new BleedFrame(new ModuleScroll(m_body), ModuleScroll::sidePadding, this);
    m_bodyFrame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // An explicit minimum overrides the one Qt would derive from the content, and 0 would count as
    // unset. With 1 the pane can become shorter than its body, and the scroll takes up the
    // difference.
    m_bodyFrame->setMinimumHeight(1);
    m_bodyLayout->addWidget(m_bodyFrame);
    // A child added to a parent that is already visible is not shown at once by itself.
    m_bodyFrame->show();
    updateGeometry();
}

// Lays out headline, caption with progress, day field, legend and footer from one reading, so the
// counts, the percentage and the dots agree.
QWidget* YearViewPane::yearLensView() {
    const YearViewSnapshot reading = snapshot();
    const QLocale locale;
    auto* view = new QWidget(this);
    view->setObjectName(QStringLiteral("yearViewYear"));
    QVBoxLayout* layout = yearViewColumn(view, 12, 12);

    auto* headline = new QWidget(view);
    auto* headlineLayout = new QHBoxLayout(headline);
    headlineLayout->setContentsMargins(0, 0, 0, 0);
    headlineLayout->setSpacing(12);
    // Counts use the locale's digits and grouping, while the year below goes through
    // QString::number, which keeps 2025 from becoming "2,025".
    auto* count = plainLabel(locale.toString(reading.remainingDays()), yearViewHeadlineFont(), T::text(), headline);
    count->setObjectName(QStringLiteral("yearViewRemaining"));
    headlineLayout->addWidget(count, 0, Qt::AlignTop);
    auto* words = new QVBoxLayout;
    words->setSpacing(4);
    //: Headline of the year view, after the number of days left.
    const QString remaining = yearViewPaneText("days remaining");
    //: Under the year view's headline; the year in plain digits.
    const QString included = yearViewPaneText("in %1 · today included").arg(QString::number(reading.year));
    words->addWidget(yearViewText(remaining, T::Font::title, T::text(), headline));
    words->addWidget(yearViewText(included, T::Font::callout, T::secondary(), headline));
    headlineLayout->addLayout(words);
    headlineLayout->addStretch(1);
    // Joins the separate labels into one spoken phrase on their container. With 100 days left in
    // 2025 it reads "100 days remaining, in 2025 · today included".
    headline->setAccessibleName(count->text() + QLatin1Char(' ') + remaining + QStringLiteral(", ") + included);
    setAccessibleRole(headline, QAccessible::StaticText, true);
    layout->addWidget(headline);

    auto* caption = new QHBoxLayout;
    //: Section label of the year view.
    caption->addWidget(yearViewText(yearViewPaneText("Each dot is one day"), T::Font::sectionLabel, T::text(), view));
    caption->addStretch(1);
    QLabel* progress = yearViewText(yearViewProgress(reading), T::Font::callout, T::secondary(), view);
    progress->setObjectName(QStringLiteral("yearViewProgress"));
    caption->addWidget(progress);
    layout->addLayout(caption);

    m_yearField = new YearViewYearField(reading, calendar(), view);
    // The field can shrink from 156 to 120 points before the body has to scroll, which gives the
    // legend and footer up to 36 points on a short panel.
    m_yearField->setMinimumHeight(YearViewYearField::shortestHeight);
    m_yearField->setMaximumHeight(YearViewYearField::preferredHeight);
    layout->addWidget(m_yearField);
    //: Legend entry of the year view's current day.
    m_legend = new YearViewLegend(yearViewPaneText("Today"), view);
    layout->addWidget(m_legend);

    auto* footer = new QHBoxLayout;
    // The reading's day is turned back into a date through a Gregorian calendar derived from the
    // current one. If that gives no date, the label stays empty but keeps its place, so the count
    // on the right does not move.
    const std::optional<QDate> day = YearViewSnapshot::gregorian(calendar()).date(reading.day);
    footer->addWidget(yearViewText(day ? locale.toString(*day, QLocale::ShortFormat) : QString(), T::Font::caption,
                                      T::secondary(), view));
    footer->addStretch(1);
    //: Footer of the year view.
    QLabel* complete = yearViewText(
        yearViewPaneText("%1 of %2 days complete").arg(reading.elapsedDays).arg(reading.totalDays),
        T::Font::caption, T::secondary(), view);
    complete->setObjectName(QStringLiteral("yearViewComplete"));
    footer->addWidget(complete);
    layout->addLayout(footer);
    return view;
}

// Called from render() when the snapshot has a life reading. Past the chosen horizon there are no
// weeks left to count, so the headline, the legend and the closing note each have a second form.
QWidget* YearViewPane::lifeView(const YearViewSnapshot::Life& life) {
    const QLocale locale;
    auto* view = new QWidget(this);
    view->setObjectName(QStringLiteral("yearViewLife"));
    QVBoxLayout* layout = yearViewColumn(view, 8, 12);

    if (life.isBeyondHorizon) {
        auto* headline = new QWidget(view);
        // The fixed height reserves room for the title and the wrapped sentence, so the field
        // below starts at the same place however the text breaks.
        headline->setFixedHeight(68);
        QVBoxLayout* column = yearViewColumn(headline, 8, 0);
        //: Headline of the life view past the chosen horizon.
        column->addWidget(yearViewText(yearViewPaneText("Beyond this horizon"), T::Font::title, T::text(), headline));
        column->addWidget(yearViewText(
            //: Under the life view's headline past the horizon.
            yearViewPaneText("You’ve reached your chosen %1-year horizon. You can edit it whenever you like.")
                .arg(life.lifespanYears),
            T::Font::callout, T::secondary(), headline, true));
        column->addStretch(1);
        layout->addWidget(headline);
    } else {
        auto* headline = new QWidget(view);
        auto* row = new QHBoxLayout(headline);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        QLabel* count = plainLabel(locale.toString(life.remainingWeeks), yearViewHeadlineFont(), T::text(), headline);
        count->setObjectName(QStringLiteral("yearViewRemaining"));
        row->addWidget(count);
        //: Headline of the life view, after the number of weeks left.
        const QString remaining = yearViewPaneText("weeks remaining");
        row->addWidget(yearViewText(remaining, T::Font::title, T::text(), headline));
        row->addStretch(1);
        // Spoken as one phrase, for example "2,000 weeks remaining" in an English locale.
        headline->setAccessibleName(count->text() + QLatin1Char(' ') + remaining);
        setAccessibleRole(headline, QAccessible::StaticText, true);
        layout->addWidget(headline);
    }

    auto* caption = new QHBoxLayout;
    //: Section label of the life view.
    QLabel* weeks = yearViewText(yearViewPaneText("Weeks from birth"), T::Font::sectionLabel, T::text(), view);
    //: Hover help of the life view's section label.
    weeks->setToolTip(yearViewPaneText("Each dot is a week from birth. The final dot may be a partial week."));
    caption->addWidget(weeks);
    caption->addStretch(1);
    //: Chosen lifespan beside the life view's section label; always plural.
    caption->addWidget(yearViewText(yearViewPaneText("Chosen lifespan: %1 years").arg(life.lifespanYears),
                                       T::Font::callout, T::secondary(), view));
    layout->addLayout(caption);

    m_weekField = new YearViewWeekField(life, view);
    // The height does not depend on the lifespan, so more rows share the same space. Eighty years
    // are about 4,175 weeks; at 156 to a row that makes 27 rows of roughly 5 points each.
    m_weekField->setFixedHeight(136);
    layout->addWidget(m_weekField);
    //: Legend entry of the life view's current week.
    m_legend = new YearViewLegend(life.isBeyondHorizon ? std::nullopt
                                                          : std::optional(yearViewPaneText("This week")),
                                     view);
    layout->addWidget(m_legend);
    layout->addWidget(yearViewText(
        life.isBeyondHorizon
            //: Note under the life view past the horizon.
            ? yearViewPaneText("A chosen perspective, not a prediction.")
            //: Note under the life view.
            : yearViewPaneText("Rounded up, including the current partial week. A chosen perspective, not a "
                                  "prediction."),
        T::Font::caption, T::secondary(), view, true));

    auto* buttons = new QHBoxLayout;
    //: Button of the life view.
    auto* edit = new QuillmoorTextButton(yearViewPaneText("Edit life data…"), view);
    edit->setObjectName(QStringLiteral("yearViewEdit"));
    //: Button of the life view; clears at once.
    auto* clear = new QuillmoorTextButton(yearViewPaneText("Clear life data"), view);
    clear->setObjectName(QStringLiteral("yearViewClear"));
    // Both handlers belong to the pane, not to this body, so they outlast the rebuild that a click
    // may cause.
    connect(edit, &QAbstractButton::clicked, this, &YearViewPane::openEditor);
    connect(clear, &QAbstractButton::clicked, this, &YearViewPane::clearLife);
    buttons->addWidget(textButtonSlot(edit));
    buttons->addStretch(1);
    buttons->addWidget(textButtonSlot(clear));
    layout->addLayout(buttons);
    return view;
}

// Equal stretches above and below keep the content centred in a tall pane; the fixed spacings
// remain when a short pane squeezes the stretches to nothing.
QWidget* YearViewPane::invitation() {
    auto* view = new QWidget(this);
    view->setObjectName(QStringLiteral("yearViewInvitation"));
    QVBoxLayout* layout = yearViewColumn(view, 16, 12);
    layout->addSpacing(12);
    layout->addStretch(1);
    auto* symbol = new QLabel(view);
    // Rendered for the device pixel ratio at build time, so the symbol is sharp on high-density
    // screens; the next render() picks up a changed ratio.
    symbol->setPixmap(QPixmap::fromImage(
        QuillmoorSymbols::image(QStringLiteral("circle.grid.3x3"), 22, T::secondary(), devicePixelRatioF())));
    // The symbol is decoration, and the title after it says what a screen reader needs.
    hideFromAccessibility(symbol);
    layout->addWidget(symbol);
    //: Title of the life lens before life data is set.
    layout->addWidget(yearViewText(yearViewPaneText("Your life, in weeks"), T::Font::title, T::text(), view));
    layout->addWidget(yearViewText(
        //: Invitation of the life lens.
        yearViewPaneText("A small field of weeks can offer a different view of time. If you’d like to try it, enter "
                            "your birth date and choose a lifespan to represent."),
        T::Font::body, T::secondary(), view, true));
    layout->addWidget(yearViewText(
        //: Invitation of the life lens: the promise about the data.
        yearViewPaneText("A chosen perspective, not a prediction. Your birth date stays on this computer and can be "
                            "cleared at any time."),
        T::Font::callout, T::secondary(), view, true));
    //: Button of the life lens's invitation.
    auto* setUp = QuillmoorButton::action(yearViewPaneText("Set up life in weeks…"), true, false, view);
    setUp->setObjectName(QStringLiteral("yearViewSetUp"));
    connect(setUp, &QAbstractButton::clicked, this, &YearViewPane::openEditor);
    layout->addWidget(setUp, 0, Qt::AlignLeft);
    layout->addStretch(1);
    layout->addSpacing(12);
    return view;
}

// Offers editing as well as clearing, because the stored date may be wrong or the computer's clock
// may be. If the clock is corrected, a later render() finds a life reading and shows the dots
// without further action.
QWidget* YearViewPane::checkDateView() {
    auto* view = new QWidget(this);
    view->setObjectName(QStringLiteral("yearViewCheckDate"));
    QVBoxLayout* layout = yearViewColumn(view, 16, 0);
    layout->addStretch(1);
    //: Title when the saved birth date lies after today.
    layout->addWidget(yearViewText(yearViewPaneText("Check the date"), T::Font::title, T::text(), view));
    layout->addWidget(yearViewText(
        //: Explanation when the saved birth date lies after today.
        yearViewPaneText("Your saved birth date is after this computer’s current date. Check the system date or edit "
                            "your life data."),
        T::Font::body, T::secondary(), view, true));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto* edit = QuillmoorButton::action(yearViewPaneText("Edit life data…"), false, false, view);
    // The life view's buttons carry the same object names; the two bodies are alternatives, so a
    // name stands for the same action in whichever is shown.
    edit->setObjectName(QStringLiteral("yearViewEdit"));
    auto* clear = QuillmoorButton::action(yearViewPaneText("Clear life data"), false, false, view);
    clear->setObjectName(QStringLiteral("yearViewClear"));
    connect(edit, &QAbstractButton::clicked, this, &YearViewPane::openEditor);
    connect(clear, &QAbstractButton::clicked, this, &YearViewPane::clearLife);
    buttons->addWidget(edit);
    buttons->addWidget(clear);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    layout->addStretch(1);
    return view;
}

// Takes no life reading, so no number or date from it reaches the widgets. The reveal action is
// copied into the button's callback because that callback runs long after this function has
// returned.
QWidget* YearViewPane::curtainedView() {
    const Curtain curtain = ViewContext::of(this).environment().curtain;
    const RevealCurtainPane reveal = ViewContext::of(this).environment().revealCurtainPane;
    auto* view = new ModuleEmptyState(QStringLiteral("eye.slash"), Curtain::notice(), curtain.revealTitle,
                                      [reveal] { reveal(CurtainPane::yearView); }, this);
    view->setObjectName(QStringLiteral("yearViewCurtained"));
    return view;
}

void YearViewPane::openEditor() {
    // One sheet at a time: while one is open, a further click leaves it and its half-typed entries
    // alone.
    if (m_editor)
        return;
    // A fixture's date, else the time the sheet opens (not the pane's rendered date).
    const double today = m_modules.diagnosticYearView ? m_modules.diagnosticYearView->now : m_modules.now();
    auto* editor = new YearViewLifeEditor(
        today, calendar(), m_modules.yearView().life,
        [this](const YearViewLifeConfiguration& life) {
            // The lens is set before the data is stored, so the render that follows
            // yearViewChanged already shows the new life and not the year.
            m_lens = YearViewLens::life;
            m_modules.setYearView(YearViewPreferences{life});
        },
        {}, this);
    // The sheet deletes itself once closed. The empty close action passed above is fine, since
    // reject() tests it before calling.
    editor->setAttribute(Qt::WA_DeleteOnClose);
    m_editor = editor;
    editor->open();
}

// Stores empty preferences and leaves the display to the yearViewChanged handler, which sees the
// life data go and returns to the year lens. m_lens is not touched here, so clearing from the
// settings takes the same path.
void YearViewPane::clearLife() {
    m_modules.setYearView(YearViewPreferences{});
}

// Collects label and button texts in the order of the widget tree. The dot fields and the legend
// paint themselves and are neither labels nor buttons, so their words are not in the list.
QStringList YearViewPane::texts() const {
    QStringList result;
    if (!m_body)
        return result;
    for (const QWidget* widget : m_body->findChildren<QWidget*>()) {
        // Visibility is judged relative to the body, so the texts are found even while the pane
        // itself is not on screen.
        if (!widget->isVisibleTo(m_body))
            continue;
        if (const auto* label = qobject_cast<const QLabel*>(widget); label && !label->text().isEmpty())
            result << label->text();
        else if (const auto* button = qobject_cast<const QAbstractButton*>(widget); button && !button->text().isEmpty())
            result << button->text();
    }
    return result;
}

YearViewLifeEditor* YearViewPane::editor() const {
    return m_editor;
}

}  // namespace quillmoor

#include "moc_year_view_pane.cpp"
