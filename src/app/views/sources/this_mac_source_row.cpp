/*
 * Shows a switch for reading this computer's sessions above one line that is rebuilt when the
 * input or the view context changes. The row itself knows no store: an owner pushes values in with
 * setOn and setInput and listens to toggled. forStore supplies that wiring in both directions for
 * a row that should follow a store.
 */
#include "app/views/sources/this_mac_source_row.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QSignalBlocker>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/controllers/curtain/share_state_monitor.h"
#include "app/controllers/sources/live_sources.h"
#include "app/views/sources/source_view_parts.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/retired_widgets.h"
#include "app/ui/curtain_views.h"
#include "app/ui/quillmoor_switch.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/view_environment.h"

namespace quillmoor {

namespace T = QuillmoorTheme;

// Taken as a snapshot, so setInput can compare it with the one before.
ThisMacRowInput ThisMacRowInput::read(const QuillmoorStore& store) {
    return {store.live().localProblem(), store.live().sessionsFound()};
}

ThisMacSourceRow* ThisMacSourceRow::forStore(QuillmoorStore& store, QWidget* parent) {
    auto* row = new ThisMacSourceRow(store.live().thisMac(), parent);
    // The settings window is not part of the panel: the row carries the curtain itself.
    auto* context = new ViewContext(row);
    context->setCurtain(store.curtainPolicy());
    ViewContext::attach(row, context);
    const auto follow = [row, context, &store] {
        context->setCurtain(store.curtainPolicy());
        row->setOn(store.live().thisMac());
        row->setInput(ThisMacRowInput::read(store));
    };
    follow();
    // The store passes on every change of its live sources.
    connect(&store, &QuillmoorStore::changed, row, follow);
    // The row is the context of both connections to follow, so Qt cuts them when the row goes and
    // its captured pointers are not used after that.
    connect(&store.curtain(), &ShareStateMonitor::changed, row, follow);
    // The choice must be stored before start runs, because start is not told the new value.
    connect(row, &ThisMacSourceRow::toggled, &store, [&store](bool on) {
        store.live().setThisMac(on);
        store.start();
    });
    return row;
}

ThisMacSourceRow::ThisMacSourceRow(bool isOn, QWidget* parent)
    : QWidget(parent), m_layout(new QVBoxLayout(this)),
      m_switch(new QuillmoorSwitch(QCoreApplication::translate("Quillmoor", "This computer"), isOn, this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(spacing);
    m_layout->addWidget(switchSlot(m_switch), 0, Qt::AlignLeft);
    // setChecked does not emit clicked, so toggled stands for a turn of the switch and not for a
    // value pushed in by the owner.
    connect(m_switch, &QAbstractButton::clicked, this, [this](bool on) { Q_EMIT toggled(on); });
    refresh();
    watchViewContext(this, [this] { refresh(); });
}

bool ThisMacSourceRow::isOn() const { return m_switch->isChecked(); }

void ThisMacSourceRow::setOn(bool on) {
    // The row listens to clicked alone; the blocker also silences the switch's own toggled signal
    // for anyone connected to it through toggle().
    const QSignalBlocker quiet(m_switch);
    m_switch->setChecked(on);
}

// Equal input leaves the line alone. Rebuilding replaces the label, and a text selection the user
// has made in it would be lost.
void ThisMacSourceRow::setInput(const ThisMacRowInput& input) {
    if (input == m_input)
        return;
    m_input = input;
    refresh();
}

QString ThisMacSourceRow::detail(bool sessionsFound) {
    if (sessionsFound)
        return QCoreApplication::translate("Quillmoor",
                                           "Reads Claude Code, Codex and OpenCode sessions in ~/.claude, ~/.codex and "
                                           "~/.local/share/opencode. No SSH, nothing installed.");
    return QCoreApplication::translate(
        "Quillmoor", "No sessions found yet. New Claude Code, Codex and OpenCode sessions appear as they start.");
}

// Replaces the line instead of altering it, since it can be a curtain bar, a symbol with text or a
// plain label. Only a problem is put behind the curtain; the general detail text stays readable
// during a share.
void ThisMacSourceRow::refresh() {
    retireWidget(m_line);
    const Curtain curtain = ViewContext::of(this).environment().curtain;
    if (m_input.localProblem && curtain.hides(CurtainPane::connections)) {
        m_line = new CurtainBar(Curtain::placeholder(), this);
        m_layout->addWidget(m_line, 0, Qt::AlignLeft);
        return;
    }
    QLabel* text = themedLabel(m_input.localProblem.value_or(detail(m_input.sessionsFound)), T::Font::caption,
                               T::secondary(), true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (m_input.localProblem) {
        m_line = new SymbolLabel(QStringLiteral("exclamationmark.triangle"), text, this);
    } else {
        // The label was made without a parent because the other branch passes it to SymbolLabel;
        // here the row takes it over directly.
        text->setParent(this);
        m_line = text;
    }
    m_layout->addWidget(m_line);
}

}  // namespace quillmoor

#include "moc_this_mac_source_row.cpp"
