/*
 * Three widgets around the approval center's automatic answers. The switch and the banner's button
 * both write through setYOLO and read the mode back when the center emits changed, so the center
 * holds the one state and the two views follow it. The list shows log entries, either a fixed set
 * or the center's log for one session, and rebuilds its rows when the entries or the curtain
 * differ from what it last drew. The center and store are held by reference and must outlive the
 * widgets.
 */
#include "app/views/approvals/yolo_views.h"

#include <QtCore/QDateTime>
#include <QtCore/QEvent>
#include <QtCore/QLocale>
#include <QtCore/QSignalBlocker>
#include <QtGui/QFontMetricsF>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/views/approvals/approval_button.h"
#include "app/store/approvals/approval_center.h"
#include "app/views/approvals/approval_live_view.h"
#include "app/views/approvals/approval_view_parts.h"
#include "app/ui/accessible_roles.h"
#include "app/ui/quillmoor_switch.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/surfaces.h"
#include "app/ui/view_environment.h"
#include "core/foundation/time_of_day.h"

namespace quillmoor {

namespace T = QuillmoorTheme;

YOLOModeToggle::YOLOModeToggle(ApprovalCenter& center, QuillmoorStore& store, QWidget* parent)
    : QWidget(parent), m_center(center) {
    setObjectName(QStringLiteral("yoloModeToggle"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    m_switch = new QuillmoorSwitch(tr("YOLO mode"), center.yolo(), this);
    m_switch->setFont(T::font(T::Font::body));
    m_switch->setAccessibleDescription(descriptionText());
    layout->addWidget(switchSlot(m_switch));
    m_description = makeCaption(descriptionText(), T::secondary(), this);
    layout->addWidget(m_description);
    // Connected after the switch has been built with the center's current mode, so showing the
    // initial state doesn't call setYOLO.
    connect(m_switch, &QAbstractButton::toggled, this,
            [this, &store](bool on) { m_center.setYOLO(on, store); });
    connect(&center, &ApprovalCenter::changed, this, &YOLOModeToggle::sync);
}

// Serves as both the visible caption and the switch's accessible description, so a change here
// reaches both.
QString YOLOModeToggle::descriptionText() {
    return tr("Automatically approve eligible, complete commands, edits and plans from trusted hooks, and answer "
              "eligible questions with the recommended option or the first option. Incomplete requests, hidden "
              "characters and expired requests stay unanswered.") +
           u' ' + tr("A bolt shows while it’s on. Turn it off at any time; it starts off each time Quillmoor opens.");
}

void YOLOModeToggle::sync() {
    if (m_switch->isChecked() == m_center.yolo())
        return;
    // setChecked emits toggled, which would send the value just read from the center back into
    // setYOLO. While blocked, other listeners on the switch's signals hear nothing either.
    const QSignalBlocker blocker(m_switch);
    m_switch->setChecked(m_center.yolo());
}

YOLOBanner::YOLOBanner(ApprovalCenter& center, QuillmoorStore& store, QWidget* parent)
    : QWidget(parent), m_center(center) {
    setObjectName(QStringLiteral("yoloBanner"));
    auto* layout = new QHBoxLayout(this);
    // The 16 pixels below are part of the banner itself, so a parent layout drops the gap together
    // with the banner when it is hidden.
    layout->setContentsMargins(0, 0, 0, 16);
    layout->setSpacing(8);
    const QFont callout = [] {
        QFont font = T::font(T::Font::callout);
        font.setWeight(QFont::DemiBold);
        return font;
    }();
    auto* bolt = new SymbolView(QStringLiteral("bolt.fill"), QFontMetricsF(callout).height() * 0.8, T::accent(), this);
    hideFromAccessibility(bolt);
    layout->addWidget(bolt, 0, Qt::AlignTop);
    auto* texts = new QWidget(this);
    auto* column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* title = new QLabel(tr("YOLO mode is on"), texts);
    title->setObjectName(QStringLiteral("yoloBannerTitle"));
    title->setFont(callout);
    QPalette palette = title->palette();
    palette.setColor(QPalette::WindowText, T::accent());
    title->setPalette(palette);
    column->addWidget(title);
    column->addWidget(makeCaption(tr("Quillmoor answers eligible, complete requests from trusted hooks. Each session "
                                     "lists what it approved. Turn it off here at any time."),
                                  T::secondary(), texts));
    layout->addWidget(texts, 1, Qt::AlignTop);
    m_turnOff = new ApprovalButton(tr("Turn Off"), ApprovalButtonRole::deny, true, false, this);
    m_turnOff->setObjectName(QStringLiteral("yoloTurnOff"));
    m_turnOff->setAccessibleDescription(tr("Stops approving requests by itself"));
    layout->addWidget(m_turnOff, 0, Qt::AlignTop);
    connect(m_turnOff, &QAbstractButton::clicked, this, [this, &store] { m_center.setYOLO(false, store); });
    connect(&center, &ApprovalCenter::changed, this, &YOLOBanner::sync);
    // Hiding it explicitly here keeps a later show of the parent from revealing the banner while
    // the mode is off.
    QWidget::setVisible(center.yolo());
}

void YOLOBanner::sync() {
    // The two values are opposites when in step, so equality means the banner must change: hidden
    // (true) with the mode on (true) shows it. isHidden reads the widget's own flag, whereas
    // isVisible would also be false just because the window isn't shown.
    if (isHidden() == m_center.yolo())
        setVisible(m_center.yolo());
}

AutoApprovedList::AutoApprovedList(QList<AutoApprovalLog::Entry> entries, QWidget* parent)
    : QWidget(parent), m_entries(std::move(entries)) {
    setObjectName(QStringLiteral("autoApprovedList"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(4);
    // The list presents itself as one static text; rebuild puts the heading and every shown row
    // into its accessible name.
    setAccessibleRole(this, QAccessible::StaticText, true);
    rebuild();
}

AutoApprovedList::AutoApprovedList(ApprovalCenter& center, const QString& session, Agent agent, QWidget* parent)
    : AutoApprovedList(center.autoLog().entries(session, agent), parent) {
    // Session and agent are captured by value, as the lambda outlives the constructor's arguments.
    // Each change of the center reads the log again, and setEntries ignores a result that is the
    // same.
    connect(&center, &ApprovalCenter::changed, this,
            [this, &center, session, agent] { setEntries(center.autoLog().entries(session, agent)); });
}

void AutoApprovedList::setEntries(QList<AutoApprovalLog::Entry> entries) {
    // Keeps the existing row widgets when the center changed for some other reason.
    if (entries == m_entries)
        return;
    m_entries = std::move(entries);
    rebuild();
}

// Looks the view context up again whenever the list is shown or gets a new parent, dropping the
// old connection first so that only one is live. On the first pass the connection is still empty
// and disconnecting it does nothing. The comparison after connecting catches a curtain state that
// differs from the one drawn by the last rebuild, which no signal would report.
bool AutoApprovedList::event(QEvent* event) {
    if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange) {
        disconnect(m_contextConnection);
        m_contextConnection = connect(&ViewContext::of(this), &ViewContext::changed, this, [this] {
            if (ViewContext::of(this).environment().curtain.hidesDetails() != m_curtained)
                rebuild();
        });
        if (ViewContext::of(this).environment().curtain.hidesDetails() != m_curtained)
            rebuild();
    }
    return QWidget::event(event);
}

// An entry with tool "Edit" and summary "main.cpp" gives "Edit · main.cpp", or just "Edit" when
// curtained; an answered one starts with "Answered ". A summary equal to the tool name isn't
// repeated.
QString AutoApprovedList::line(const AutoApprovalLog::Entry& entry, bool curtained) {
    QString text = entry.answered ? tr("Answered ") + entry.toolName : entry.toolName;
    if (!curtained && !entry.summary.isEmpty() && entry.summary != entry.toolName)
        text += QStringLiteral(" · ") + entry.summary;
    return text;
}

QStringList AutoApprovedList::lines() const {
    QStringList texts;
    // Takes rows from the front, so the entries have to arrive newest first. Twelve entries give
    // eight rows, three give three.
    for (qsizetype i = 0; i < std::min(shownRows, m_entries.size()); ++i)
        texts << line(m_entries.at(i), m_curtained);
    return texts;
}

void AutoApprovedList::rebuild() {
    // takeAt passes ownership of the item to the caller, and deleting an item leaves its widget
    // alive, so the two are disposed of separately.
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        retireWidget(item->widget());
        delete item;
    }
    // Must be set before lines() is called below, which reads it; event() also compares against it
    // to decide on a rebuild.
    m_curtained = ViewContext::of(this).environment().curtain.hidesDetails();
    setVisible(!m_entries.isEmpty());
    if (m_entries.isEmpty()) {
        setAccessibleName(QString());
        return;
    }
    QFont heading = T::font(T::Font::caption);
    heading.setWeight(QFont::DemiBold);
    const QString title = tr("Approved in YOLO mode");
    m_layout->addWidget(makeSymbolLine(QStringLiteral("bolt.fill"), title, T::secondary(), heading, T::secondary(), this));
    QStringList spoken{title};
    const QLocale locale;
    for (const QString& text : lines()) {
        // The spoken list starts with the title and grows by one at the end of each pass, so its
        // size less one is the row's index: 0 on the first pass, 1 on the second. Skipping the
        // append for a row would pair later texts with the wrong entry's time.
        const qsizetype index = spoken.size() - 1;
        const AutoApprovalLog::Entry& entry = m_entries.at(index);
        auto* row = new QWidget(this);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        const QString time = timeOfDayText(QDateTime::fromSecsSinceEpoch(qint64(entry.at)).time(), locale);
        layout->addWidget(new DigitsLabel(time, T::font(T::Font::caption), T::tertiary(), row));
        auto* label = new ElidedLabel(text, T::font(T::Font::caption), T::secondary(), Qt::ElideMiddle, row);
        label->setObjectName(QStringLiteral("autoApprovedLine"));
        layout->addWidget(label, 1);
        m_layout->addWidget(row);
        // Uses the same text as the visible row, so a curtained summary is left out of the
        // accessible name too.
        spoken << time + u' ' + text;
    }
    setAccessibleName(spoken.join(QStringLiteral(", ")));
}

}  // namespace quillmoor

#include "moc_yolo_views.cpp"
