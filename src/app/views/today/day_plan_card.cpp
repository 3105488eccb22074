/*
 * Shows the day-plan card and turns clicks, typing and Return into calls on the voice controller
 * and its conversation. Everything above the answer row is thrown away and built anew from the
 * controller's state after it reports a change, with several changes gathered into one queued
 * rebuild. The answer row is made once and only brought up to date, so focus and typed text
 * survive. The conversation can be absent, so handlers fetch it from the controller when they run
 * and check it for null instead of keeping a pointer.
 */
#include "app/views/today/day_plan_card.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

#include "app/controllers/today/day_plan_voice_controller.h"
#include "app/controllers/today/today_controller.h"
#include "app/ui/accessible_roles.h"
#include "app/ui/continuous_corners.h"
#include "app/ui/plain_label.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_symbols.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/surfaces.h"
#include "app/ui/view_environment.h"
#include "core/foundation/time_of_day.h"

namespace quillmoor {

using namespace Qt::StringLiterals;
namespace T = QuillmoorTheme;

namespace {

QString cardText(const char* english) {
    return QCoreApplication::translate("Quillmoor", english);
}

QLabel* cardLabel(const QString& content, T::Font font, const QColor& color, QWidget* parent, bool wraps) {
    QLabel* view = plainLabel(content, T::font(font), color, parent);
    view->setWordWrap(wraps);
    return view;
}

// True for the steps in which the plan is on the card. The answer decides the status wording,
// whether Next is visible and whether Return confirms instead of answering, so all of these change
// together.
bool proposalStep(DayPlanInterview::Step step) {
    return step == DayPlanInterview::Step::confirm || step == DayPlanInterview::Step::fixing;
}

// The heard text cut to three lines of the label's width; the whole text stays in the
// accessible label.
QString firstThreeLines(const QString& content, const QFont& font, int width) {
    // Lines are broken by hand because the label that shows the result does not wrap, and a
    // wrapping label would have no limit of three lines.
    const QFontMetrics metrics(font);
    QString shown;
    QString rest = content;
    for (int line = 0; line < 3 && !rest.isEmpty(); ++line) {
        // The number of characters this line keeps; it starts with all that is left and shrinks
        // until the piece fits.
        int cut = int(rest.size());
        while (cut > 0 && metrics.horizontalAdvance(rest.left(cut)) > width) {
            // Goes back to the space before the cut, so words stay whole: in "one two three" with
            // room for "one two", the cut goes from 13 to 7. When no such space is left the cut
            // shrinks by one character at a time, which breaks a word longer than the line.
            const qsizetype space = rest.lastIndexOf(u' ', cut - 1);
            cut = space > 0 ? int(space) : cut - 1;
        }
        // Takes at least one character even if the width is too small for it, so each round uses
        // up some of the text.
        cut = std::max(cut, 1);
        // If the third line cannot hold the rest, the whole rest is elided to show that more was
        // heard. A text that ends within the third line does not come here and gets no ellipsis.
        if (line == 2 && cut < rest.size())
            return shown + metrics.elidedText(rest, Qt::ElideRight, width);
        shown += rest.left(cut);
        // Drops the space at the break, which would otherwise indent the next line.
        rest = rest.mid(cut).trimmed();
        if (!rest.isEmpty())
            shown += u'\n';
    }
    return shown;
}

}  // namespace

// ---------------------------------------------------------------- pulse

DayPlanPulse::DayPlanPulse(QWidget* parent) : QWidget(parent) {
    // The same size as the box in paintEvent, which is written there as fixed numbers; change both
    // together.
    setFixedSize(16, 16);
    hideFromAccessibility(this);
}

// Stores what to draw and asks for a repaint; it does not change the widget's visibility. The
// level is held to 0…1 because the size of the halo is computed from it.
void DayPlanPulse::show(DayPlanConversation::Phase phase, double level, bool listening, bool reduceMotion) {
    m_phase = phase;
    m_level = std::clamp(level, 0.0, 1.0);
    m_listening = listening;
    m_reduceMotion = reduceMotion;
    update();
}

void DayPlanPulse::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, 16, 16);
    switch (m_phase) {
    case DayPlanConversation::Phase::speaking:
        QuillmoorSymbols::paint(painter, box, u"waveform"_s, T::secondary(), 11);
        return;
    case DayPlanConversation::Phase::listening: {
        // The wider circle follows the microphone, except with reduced motion.
        const double scale = m_reduceMotion ? 1.6 : 1 + 1.4 * m_level;
        // This is a diameter, while drawEllipse takes radii, hence the halves below. Level 0 gives
        // 8, which the dot drawn on top covers completely; level 0.5 gives 13.6; reduced motion
        // keeps it at 12.8.
        const double halo = 8 * scale;
        painter.setPen(Qt::NoPen);
        painter.setBrush(T::withOpacity(T::accent(), 0.25));
        painter.drawEllipse(box.center(), halo / 2, halo / 2);
        painter.setBrush(T::accent());
        painter.drawEllipse(box.center(), 4, 4);
        return;
    }
    case DayPlanConversation::Phase::thinking: {
        QPen pen(T::secondary(), 1.6);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        // Angles count in sixteenths of a degree and positive ones run counter-clockwise. The arc
        // starts at twelve o'clock and runs 270 degrees clockwise to nine o'clock, leaving the
        // upper left quarter open.
        painter.drawArc(box.adjusted(3, 3, -3, -3), 90 * 16, -270 * 16);
        return;
    }
    case DayPlanConversation::Phase::waiting:
    case DayPlanConversation::Phase::finished:
        // With nobody speaking, the symbol tells how an answer can be given: by microphone while
        // one is attached, otherwise by keyboard.
        QuillmoorSymbols::paint(painter, box, m_listening ? u"mic"_s : u"keyboard"_s, T::tertiary(), 11);
        return;
    }
}

// ---------------------------------------------------------------- card

DayPlanCard::DayPlanCard(DayPlanVoiceController& planner, QWidget* parent) : QWidget(parent), m_planner(planner) {
    setObjectName(u"dayPlanCard"_s);
    //: Accessible name of the day-plan card.
    setAccessibleName(cardText("Plan your day"));
    auto* outer = new QVBoxLayout(this);
    // 16 inside on every side, 8 free below the card.
    outer->setContentsMargins(16, 16, 16, 16 + 8);
    outer->setSpacing(12);
    m_layout = outer;

    // The answer row outlives rebuilds, so typing is never lost.
    m_answerRow = new QuillmoorSurface(14, this);
    m_answerRow->setObjectName(u"dayPlanAnswerRow"_s);
    m_answerRow->setFixedHeight(36);
    auto* row = new QHBoxLayout(m_answerRow);
    row->setContentsMargins(12, 0, 4, 0);
    row->setSpacing(8);
    m_field = new QLineEdit(m_answerRow);
    m_field->setObjectName(u"dayPlanAnswer"_s);
    m_field->setFrame(false);
    m_field->setFont(T::font(T::Font::body));
    QPalette palette = m_field->palette();
    // The field has no frame and a transparent base, so the rounded surface behind it shows
    // through as its background.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, T::text());
    palette.setColor(QPalette::PlaceholderText, T::tertiary());
    m_field->setPalette(palette);
    //: Accessible name of the day-plan answer field.
    m_field->setAccessibleName(cardText("Your answer"));
    connect(m_field, &QLineEdit::returnPressed, this, &DayPlanCard::submit);
    // Lets the card see the field's key presses before the line edit does; eventFilter settles
    // Return there.
    m_field->installEventFilter(this);
    // textChanged also fires for changes made by code, so the clear in submit brings the Next
    // button up to date as well.
    connect(m_field, &QLineEdit::textChanged, this, [this] { syncAnswerRow(); });
    row->addWidget(m_field, 1);
    m_mic = QuillmoorButton::icon(u"mic.slash"_s, 28, m_answerRow);
    m_mic->setObjectName(u"dayPlanMic"_s);
    // Asks the conversation at the moment of the click instead of going by the symbol, which may
    // be behind until a queued rebuild has run. Turning the microphone off only detaches the
    // listener; the conversation goes on by typing.
    connect(m_mic, &QAbstractButton::clicked, this, [this] {
        DayPlanConversation* conversation = m_planner.conversation();
        if (!conversation)
            return;
        if (conversation->listening())
            conversation->detachListener();
        else
            m_planner.turnOnVoice();
    });
    row->addWidget(m_mic);
    //: Day-plan card: use the answer and go on.
    m_next = QuillmoorButton::action(cardText("Next"), false, false, m_answerRow);
    m_next->setObjectName(u"dayPlanNext"_s);
    //: Help of the day-plan Next button.
    m_next->setToolTip(cardText("Use this answer and go to the next question (Return)"));
    connect(m_next, &QAbstractButton::clicked, this, &DayPlanCard::submit);
    row->addWidget(m_next);

    // The first change sets the flag and queues a rebuild, and further ones return until it has
    // run. Queuing also lets the handler that caused the change finish before its button is
    // replaced. As the card is the context of the queued call, the call is dropped if the card is
    // destroyed first.
    connect(&m_planner, &DayPlanVoiceController::changed, this, [this] {
        if (m_rebuildQueued)
            return;
        m_rebuildQueued = true;
        QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
    });
    rebuild();
}

// The reference points to a member that is refreshed on each call, so a caller who wants to keep
// the text across calls has to copy it.
const QString& DayPlanCard::typed() const {
    m_typed = m_field->text();
    return m_typed;
}

// Chooses the line from the phase first and then from the step: while the plan is shown, listening
// and waiting ask for a confirmation or a change instead of an answer. While listening to an
// answer, the wording also changes once something has been heard.
QString DayPlanCard::status(const DayPlanConversation& conversation) {
    const bool proposal = proposalStep(conversation.interview().step());
    switch (conversation.phase()) {
    case DayPlanConversation::Phase::speaking:
        return u"Asking… you can answer any time"_s;
    case DayPlanConversation::Phase::listening:
        if (proposal)
            return u"Listening · say “yes”, or press Set up my day"_s;
        return conversation.heard().isEmpty() ? u"Listening · answer out loud"_s
                                              : u"Pause when you’re done, or press Return"_s;
    case DayPlanConversation::Phase::waiting:
        return proposal ? u"Press Set up my day, or type a change"_s : u"Type your answer and press Return"_s;
    case DayPlanConversation::Phase::thinking:
        return u"Tidying up your plan…"_s;
    case DayPlanConversation::Phase::finished:
        return u"Plan your day"_s;
    }
    // Reached only for a phase the switch does not name.
    return {};
}

// Builds ten o'clock on today's date, so its validity is checked as a local time of that day; if
// it is not valid, the present time is named instead.
QString DayPlanCard::laterTime() {
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime ten(now.date(), QTime(10, 0));
    return timeOfDayText(ten.isValid() ? ten.time() : now.time());
}

void DayPlanCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Leaves the lowest 8 pixels unpainted as the gap below the card. The bottom margin of 16 + 8
    // set in the constructor counts on the same 8.
    const QRectF frame = QRectF(rect()).adjusted(0, 0, 0, -8);
    painter.fillPath(continuousRoundedRect(frame, 14), T::notch());
    // Outlined inside its edge.
    painter.fillPath(insideStroke(frame, 14, 0.6), T::strongLine());
}

// Handles Return when the focus is not in the field, whose own presses eventFilter takes. During
// the invitation, or without a conversation, there is nothing to confirm or answer and the key
// goes on to the base class.
void DayPlanCard::keyPressEvent(QKeyEvent* event) {
    DayPlanConversation* conversation = m_planner.conversation();
    if (m_planner.inLeadIn() || !conversation ||
        (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)) {
        QWidget::keyPressEvent(event);
        return;
    }
    returnPressed();
    event->accept();
}

// The field's Return is taken here: the line edit would answer it and then pass the same
// press on to the card, which would confirm the plan the answer just produced, unseen.
bool DayPlanCard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        const auto* press = static_cast<QKeyEvent*>(event);
        if (press->key() == Qt::Key_Return || press->key() == Qt::Key_Enter) {
            // Typed text is sent as an answer even while a plan is shown, since it is then a
            // change to the plan and not a yes. Only an empty or blank field lets Return confirm.
            if (!m_field->text().trimmed().isEmpty())
                submit();
            else if (!m_planner.inLeadIn() && m_planner.conversation())
                returnPressed();
            // Return is swallowed even when nothing was done with it, so the press cannot travel
            // on to the card.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// One press does one thing: confirm a proposed plan, otherwise answer.
void DayPlanCard::returnPressed() {
    DayPlanConversation* conversation = m_planner.conversation();
    if (!conversation)
        return;
    // The step is tested before the phase: a plan on the card is confirmed, and otherwise a press
    // while the conversation is thinking does nothing.
    if (proposalStep(conversation->interview().step()))
        conversation->confirm();
    else if (conversation->phase() != DayPlanConversation::Phase::thinking)
        submit();
}

// Replaces the content with a fresh one for the present state: the invitation, the interview or,
// with neither, an empty widget. It runs directly from the constructor and later from the queued
// call.
void DayPlanCard::rebuild() {
    // Cleared before building, so a change reported in the meantime queues another rebuild instead
    // of being lost.
    m_rebuildQueued = false;
    // deleteLater takes effect only back in the event loop. Until then the old content has to be
    // out of the layout and hidden, or it would show together with the new one.
    if (m_content) {
        m_layout->removeWidget(m_content);
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = new QWidget(this);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // Position 0 keeps the content above the answer row, which stays in the layout from one
    // rebuild to the next.
    m_layout->insertWidget(0, m_content);
    // Stays false during the invitation, without a conversation and while thinking, so the answer
    // row is hidden then. The comparison below uses isVisibleTo, which gives the row's own setting
    // even when the card itself is not on screen yet.
    bool answering = false;
    if (m_planner.inLeadIn()) {
        buildLeadIn();
    } else if (DayPlanConversation* conversation = m_planner.conversation()) {
        buildInterview(*conversation);
        answering = conversation->phase() != DayPlanConversation::Phase::thinking;
    }
    // The row stays put between questions: hiding it, even for a moment, would take the
    // keyboard focus from the field the user is typing in.
    if (m_answerRow->isVisibleTo(this) != answering)
        m_answerRow->setVisible(answering);
    syncAnswerRow();
}

// Relies on rebuild having just given m_content a QVBoxLayout. The widgets are made as children of
// m_content, so the next rebuild removes them all by deleting that one widget.
void DayPlanCard::buildLeadIn() {
    auto* column = static_cast<QVBoxLayout*>(m_content->layout());
    auto* title = new QHBoxLayout();
    title->setSpacing(12);
    auto* sun = new SymbolView(u"sun.max"_s, 20, T::secondary(), m_content);
    hideFromAccessibility(sun);
    title->addWidget(sun, 0, Qt::AlignTop);
    // Greets by the hour it is shown, as the check-in card does.
    std::optional<int> hour;
    // Both are callables that may be unset; calling an unset one would throw, so the greeting is
    // then chosen without an hour.
    if (m_planner.now && m_planner.calendar)
        hour = m_planner.calendar().hour(m_planner.now());
    //: Title of the invitation to plan the day in the Today pane; %1 is "Good morning", "Good afternoon" or "Good evening".
    title->addWidget(cardLabel(cardText("%1, let’s plan your day").arg(TodayController::greeting(hour)), T::Font::title,
                               T::text(), m_content, true),
                     1);
    column->addLayout(title);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    //: Morning invitation: begin planning now.
    auto* start = QuillmoorButton::action(cardText("Start now"), true, false, m_content);
    start->setObjectName(u"dayPlanStartNow"_s);
    connect(start, &QAbstractButton::clicked, this, [this] { m_planner.startNow(); });
    //: Morning invitation: ask again in half an hour.
    auto* later = QuillmoorButton::action(cardText("Remind me in 30 min"), false, false, m_content);
    later->setObjectName(u"dayPlanRemind"_s);
    connect(later, &QAbstractButton::clicked, this, [this] { m_planner.remindLater(); });
    //: Morning invitation: not today.
    auto* notToday = QuillmoorButton::action(cardText("Not today"), false, false, m_content);
    notToday->setObjectName(u"dayPlanNotToday"_s);
    connect(notToday, &QAbstractButton::clicked, this, [this] { m_planner.dismiss(); });
    buttons->addWidget(start);
    buttons->addWidget(later);
    // The stretch moves "Not today" to the far edge, away from the two answers that lead to
    // planning; the spacing after it keeps a gap of 8 when the card is narrow.
    buttons->addStretch(1);
    buttons->addSpacing(8);
    buttons->addWidget(notToday);
    column->addLayout(buttons);

    const QList<MorningPlanBackOff> choices = m_planner.backOffChoices();
    // Without choices the card ends with the three buttons, and neither the question nor its row
    // is made.
    if (choices.isEmpty())
        return;
    auto* block = new QVBoxLayout();
    block->setSpacing(8);
    //: Morning invitation, after several unanswered mornings.
    block->addWidget(cardLabel(cardText("Would a different schedule suit you better?"), T::Font::callout, T::secondary(),
                               m_content, true));
    auto* offers = new QHBoxLayout();
    offers->setSpacing(16);
    for (const MorningPlanBackOff choice : choices) {
        QString label;
        switch (choice) {
        case MorningPlanBackOff::later:
            //: Morning invitation back-off; %1 is a time such as 10:00 AM.
            label = cardText("Ask me at %1 instead").arg(laterTime());
            break;
        case MorningPlanBackOff::weekdaysOnly:
            label = cardText("Weekdays only");
            break;
        case MorningPlanBackOff::stop:
            label = cardText("Stop asking");
            break;
        }
        auto* button = QuillmoorButton::action(label, false, false, m_content);
        // The raw value makes the object name differ from choice to choice, so each button can be
        // found on its own.
        button->setObjectName(u"dayPlanBackOff-"_s + toRaw(choice));
        if (choice == MorningPlanBackOff::stop)
            //: Help of "Stop asking".
            button->setToolTip(cardText("Plan my day stays in Today. Turn the morning invitation back on in Settings."));
        // The choice is captured by value because the loop variable is gone by the time of the
        // click.
        connect(button, &QAbstractButton::clicked, this, [this, choice] { m_planner.backOff(choice); });
        offers->addWidget(button);
    }
    offers->addStretch(1);
    block->addLayout(offers);
    column->addLayout(block);
}

// Builds, from top to bottom, the header, the question, the plan if there is one, a single line on
// what was heard or needs telling, and the offer of voice. The reference is used only while
// building; click handlers ask the controller again, as the conversation may be over by then.
void DayPlanCard::buildInterview(DayPlanConversation& conversation) {
    auto* column = static_cast<QVBoxLayout*>(m_content->layout());
    const DayPlanInterview::Step step = conversation.interview().step();
    const DayPlanConversation::Phase phase = conversation.phase();
    const bool thinking = phase == DayPlanConversation::Phase::thinking;

    // Header: pulse, status, Skip, Cancel.
    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    auto* pulse = new DayPlanPulse(m_content);
    // The pulse does not follow the conversation by itself: it is given the values of this moment,
    // and a new level shows when a rebuild makes a new pulse.
    pulse->show(phase, conversation.level(), conversation.listening(),
                ViewContext::of(this).environment().reduceMotion());
    header->addWidget(pulse);
    auto* statusLabel = cardLabel(status(conversation), T::Font::sectionLabel, T::secondary(), m_content, false);
    statusLabel->setObjectName(u"dayPlanStatus"_s);
    header->addWidget(statusLabel);
    header->addStretch(1);
    header->addSpacing(8);
    // While thinking there is no question to skip, and at confirm the plan is waiting for a yes.
    // At fixing the button is there, although the plan is shown then too.
    if (!thinking && step != DayPlanInterview::Step::confirm) {
        //: Day-plan card: skip this question.
        auto* skip = QuillmoorButton::action(cardText("Skip"), false, false, m_content);
        skip->setObjectName(u"dayPlanSkip"_s);
        skip->setToolTip(cardText("Move on without answering"));
        connect(skip, &QAbstractButton::clicked, this, [this] {
            if (DayPlanConversation* current = m_planner.conversation())
                current->skip();
        });
        header->addWidget(skip);
    }
    //: Day-plan card: stop planning.
    auto* cancel = QuillmoorButton::action(cardText("Cancel"), false, false, m_content);
    cancel->setObjectName(u"dayPlanCancel"_s);
    cancel->setToolTip(cardText("Stop planning. Nothing changes. (Esc)"));
    connect(cancel, &QAbstractButton::clicked, this, [this] { m_planner.dismiss(); });
    header->addWidget(cancel);
    column->addLayout(header);

    auto* question = cardLabel(conversation.question(), T::Font::title, T::text(), m_content, true);
    question->setObjectName(u"dayPlanQuestion"_s);
    column->addWidget(question);

    if (proposalStep(step)) {
        const DayPlanDraft& draft = conversation.interview().draft();
        auto* proposal = new QVBoxLayout();
        proposal->setSpacing(8);
        // The index is what the row's buttons send back to name the item, so it holds only for the
        // draft these rows were built from. The number shown is one higher: index 0 reads as 1.
        for (int index = 0; index < draft.items.size(); ++index) {
            const DayPlanDraft::Item& item = draft.items.at(index);
            auto* row = new QHBoxLayout();
            row->setSpacing(8);
            auto* number = cardLabel(QString::number(index + 1), T::Font::caption, T::tertiary(), m_content, false);
            number->setFixedWidth(12);
            row->addWidget(number);
            auto* titles = new QVBoxLayout();
            titles->setSpacing(4);
            // The item to start with stands out by its heavier heading font, and further down by
            // the word "Now" in place of a button.
            titles->addWidget(cardLabel(item.title, index == draft.now ? T::Font::headline : T::Font::body, T::text(),
                                        m_content, true));
            if (item.firstStep)
                titles->addWidget(
                    cardLabel(u"First: "_s + *item.firstStep, T::Font::callout, T::secondary(), m_content, false));
            row->addLayout(titles, 1);
            row->addSpacing(8);
            if (index == draft.now) {
                //: Day-plan card: the item to start with.
                row->addWidget(cardLabel(cardText("Now"), T::Font::caption, T::text(), m_content, false));
            } else {
                //: Day-plan card: make this item the one to start with.
                auto* first = QuillmoorButton::action(cardText("Start here"), false, false, m_content);
                // The index is captured by value, and the conversation is looked up again at the
                // click. The edit goes to the conversation, not to this row; the card shows the
                // result after the controller reports a change.
                connect(first, &QAbstractButton::clicked, this, [this, index] {
                    if (DayPlanConversation* current = m_planner.conversation())
                        current->apply(DayPlanEdit::startWith(index));
                });
                row->addWidget(first);
            }
            // A lone item has no remove button, so the plan cannot be emptied here. With two items
            // both can be removed, and once one is gone the other loses its button.
            if (draft.items.size() >= 2) {
                auto* remove = QuillmoorButton::icon(u"xmark"_s, 24, m_content);
                //: Accessible name of a day-plan item's remove button; %1 is its title.
                remove->setAccessibleName(cardText("Remove %1").arg(item.title));
                connect(remove, &QAbstractButton::clicked, this, [this, index] {
                    if (DayPlanConversation* current = m_planner.conversation())
                        current->apply(DayPlanEdit::remove(index));
                });
                row->addWidget(remove);
            }
            proposal->addLayout(row);
        }
        auto* setUpRow = new QHBoxLayout();
        setUpRow->setContentsMargins(0, 4, 0, 0);
        setUpRow->addStretch(1);
        //: Day-plan card: save the plan.
        auto* setUp = QuillmoorButton::action(cardText("Set up my day"), true, false, m_content);
        setUp->setObjectName(u"dayPlanSetUp"_s);
        // Leads to the same confirm call as Return on a shown plan.
        connect(setUp, &QAbstractButton::clicked, this, [this] {
            if (DayPlanConversation* current = m_planner.conversation())
                current->confirm();
        });
        setUpRow->addWidget(setUp);
        proposal->addLayout(setUpRow);
        column->addLayout(proposal);
    }

    // Heard text beats "nothing heard", which beats a notice.
    const std::optional<QString> notice = conversation.notice() ? conversation.notice() : m_planner.notice();
    // At most one of the three lines is made, which is why they can share an object name. Among
    // notices, the conversation's own comes before the controller's.
    if (!conversation.heard().isEmpty()) {
        // Made empty at first, because the text can only be cut to fit once the label's font is
        // known.
        auto* heard = cardLabel(QString(), T::Font::body, T::secondary(), m_content, false);
        heard->setObjectName(u"dayPlanHeard"_s);
        const QString quoted = u"“"_s + conversation.heard() + u"”"_s;
        // 32 is the card's left and right margin of 16 each, so a card 400 wide leaves 368 for the
        // text. The floor of 200 covers a build before the card has its real width, when the text
        // would otherwise be cut into tiny pieces.
        heard->setText(firstThreeLines(quoted, heard->font(), std::max(200, width() - 32)));
        //: Accessible label of what the microphone heard; %1 is the text.
        heard->setAccessibleName(cardText("Heard: %1").arg(conversation.heard()));
        column->addWidget(heard);
    } else if (conversation.nothingHeard()) {
        auto* hint = cardLabel(
            //: Day-plan card, when the microphone heard no speech for a while.
            cardText("I’m not hearing anything. Check your microphone in your sound settings, or type your answer."),
            T::Font::callout, T::secondary(), m_content, true);
        hint->setObjectName(u"dayPlanHeard"_s);
        column->addWidget(hint);
    } else if (notice) {
        auto* line = cardLabel(*notice, T::Font::callout, T::secondary(), m_content, true);
        line->setObjectName(u"dayPlanHeard"_s);
        column->addWidget(line);
    }

    // The button calls the same turnOnVoice as the microphone in the answer row, but says in words
    // what it does and that typing works too.
    if (m_planner.voiceOffered()) {
        auto* offer = new QHBoxLayout();
        offer->setSpacing(12);
        //: Day-plan card: answer by voice from now on.
        auto* voice = QuillmoorButton::action(cardText("Turn on voice"), false, false, m_content);
        voice->setObjectName(u"dayPlanTurnOnVoice"_s);
        voice->setSymbol(u"mic"_s);
        connect(voice, &QAbstractButton::clicked, this, [this] { m_planner.turnOnVoice(); });
        offer->addWidget(voice);
        offer->addWidget(cardLabel(cardText("Or type your answers. Speech is transcribed on this computer."),
                                   T::Font::callout, T::secondary(), m_content, true),
                         1);
        column->addLayout(offer);
    }

    // The answer row always comes last.
    if (m_layout->indexOf(m_answerRow) != m_layout->count() - 1) {
        // The constructor does not put the row into the layout, so at the first interview indexOf
        // gives -1 and the row is added here. After that it is already last, because rebuild
        // inserts new content at the top, and it is not touched.
        m_layout->removeWidget(m_answerRow);
        m_layout->addWidget(m_answerRow);
    }
}

// Runs after each rebuild and each change of the field's text. Outside an interview it leaves the
// row as it was, since the row is hidden then.
void DayPlanCard::syncAnswerRow() {
    DayPlanConversation* conversation = m_planner.conversation();
    if (!conversation || m_planner.inLeadIn())
        return;
    const DayPlanInterview::Step step = conversation->interview().step();
    const bool proposal = proposalStep(step);
    // Only confirm suggests saying yes; fixing also shows the plan but gets the general
    // placeholder.
    m_field->setPlaceholderText(step == DayPlanInterview::Step::confirm
                                    //: Placeholder of the answer field while the plan is read back.
                                    ? cardText("Say yes, or “change the second one to…”")
                                    : cardText("Type your answer"));
    const bool listening = conversation->listening();
    // Symbol, tool tip and accessible name change together, so what is seen and what is read aloud
    // both tell what a click will do.
    m_mic->setSymbol(listening ? u"mic.fill"_s : u"mic.slash"_s);
    m_mic->setToolTip(listening ? cardText("Stop listening and type") : cardText("Answer by voice"));
    m_mic->setAccessibleName(listening ? cardText("Stop listening") : cardText("Answer by voice"));
    // While the plan is shown, "Set up my day" takes the place of Next, and a typed change is sent
    // with Return.
    m_next->setVisible(!proposal);
    // Heard speech counts as well as typed text, so a spoken answer can be ended with Next while
    // the field is empty.
    const bool something = !conversation->heard().isEmpty() || !m_field->text().isEmpty();
    m_next->setEnabled(something);
}

// Serves both Next and Return: a typed answer goes to the conversation, and with a blank field the
// answer being spoken is finished instead. Typed text therefore wins over speech when both are
// there.
void DayPlanCard::submit() {
    DayPlanConversation* conversation = m_planner.conversation();
    if (!conversation)
        return;
    // The text has to be copied out before the field is cleared. Clearing it also runs
    // syncAnswerRow at once through textChanged, before the conversation has the answer.
    const QString typedText = m_field->text();
    m_field->clear();
    // Trimmed only to tell a blank field from an answer; the conversation gets the text just as it
    // was typed.
    const QString trimmed = typedText.trimmed();
    if (!trimmed.isEmpty())
        conversation->submit(typedText);
    else
        conversation->finishAnswer();
}

}  // namespace quillmoor

#include "moc_day_plan_card.cpp"
