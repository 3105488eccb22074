/*
 * Shows a list of machines as tiles but builds widgets only for the stretch near the visible part
 * of the scroll area. The content column holds a spacer, the built slots and a second spacer; the
 * spacers stand in for the machines not built, so the column keeps roughly its full height. A
 * refresh compares the store's state and the curtain with what was last shown, then either
 * replaces single changed slots or starts an empty column. After that, and on scrolling, resizing
 * or being shown, buildNearView works out which machines are wanted and fills them in. The slots
 * correspond to m_ranked from index m_first on, and every step has to keep that mapping true.
 */
#include "app/views/machines/machines_overview_view.h"

#include <algorithm>
#include <array>

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include "app/ui/page_content_swap.h"
#include "app/views/machines/one_accessible_element.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/accessible_roles.h"
#include "app/ui/curtain_views.h"
#include "app/ui/plain_label.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/surfaces.h"
#include "core/curtain/curtain.h"
#include "core/sessions/format.h"
#include "core/approvals/hidden_characters.h"

namespace quillmoor {

namespace {

namespace T = QuillmoorTheme;

constexpr int kMachinesIconWidth = 24;
constexpr int kMachinesDotSize = 4;
// How far below the visible tiles the list is built: the tallest view the panel gives
// the list before it is laid out, and again as much beyond it when it is.
constexpr int kMachinesBuildReach = 480;
// The space above and below a tile that is no button.
constexpr int kMachinesPlainGap = 6;

QString machinesOverviewText(const char* text) {
    return QCoreApplication::translate("Quillmoor", text);
}

QString machinesPercent(std::optional<double> value) {
    return Format::value(value, QStringLiteral("%"), 0);
}

// The 4 × 4 dot of a machine that cannot be chosen.
class MachineAvailabilityDot : public QWidget {
public:
    // The colour cannot change later; a new availability arrives as a new slot with a new dot.
    MachineAvailabilityDot(const QColor& color, QWidget* parent) : QWidget(parent), m_color(color) {
        setFixedSize(kMachinesDotSize, kMachinesDotSize);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        painter.drawEllipse(QRectF(rect()));
    }

private:
    QColor m_color;
};

// A button's slot lays the button out beside it, not inside: the button is its focus proxy.
QWidget* machinesSlotButton(QWidget* slot) {
    // Null for a plain slot, whose holder is given no focus proxy. Callers use that to tell the
    // two kinds apart.
    return slot->focusProxy();
}

// The old slot may be inside its own click: it goes on the next turn.
void machinesDropSlot(QVBoxLayout* list, QWidget* slot) {
    // Both parts have to go, since deleting the slot would not delete a button that is not its
    // child. The pair is collected before either is touched, while the focus proxy can still be
    // read.
    for (QWidget* part : {machinesSlotButton(slot), slot}) {
        if (!part)
            continue;
        list->removeWidget(part);
        part->hide();
        // Unparented at once so that the old widget no longer counts as part of the list, although
        // it lives on until the deferred deletion.
        part->setParent(nullptr);
        part->deleteLater();
    }
}

}  // namespace

// The destination match comes first, so the current source ranks 0 even if it is local or offline.
// The result must stay within 0 to 3, because ranked uses it as an array index.
int MachineTile::rank(const ListedMachine& machine, const QString& destination) {
    if (machine.sshDestination && *machine.sshDestination == destination)
        return 0;
    if (machine.isLocal)
        return 1;
    return machine.online ? 2 : 3;
}

QList<ListedMachine> MachineTile::ranked(const QList<ListedMachine>& machines, const QString& destination) {
    // Four ranks: one pass into buckets keeps the delivered order within each, in linear
    // time however large the tailnet.
    std::array<QList<qsizetype>, 4> buckets;
    // The buckets hold indexes rather than machines, so each machine is copied once, into the
    // result. Ranks 2, 3, 0, 2 fill the buckets as {2}, {}, {0, 3}, {1}, giving the order 2, 0, 3,
    // 1.
    for (qsizetype index = 0; index < machines.size(); ++index)
        buckets[std::size_t(rank(machines.at(index), destination))] << index;
    QList<ListedMachine> sorted;
    sorted.reserve(machines.size());
    for (const QList<qsizetype>& bucket : buckets) {
        for (const qsizetype index : bucket)
            sorted << machines.at(index);
    }
    return sorted;
}

// Local is decided before offline, so this computer gets its readings line whatever its online
// flag says.
QString MachineTile::summary(const ListedMachine& machine) {
    const QString dot = QStringLiteral(" · ");
    if (machine.isLocal)
        return QStringLiteral("This computer") + dot + QStringLiteral("CPU ") + machinesPercent(machine.cpuPercent) + dot +
               QStringLiteral("memory ") + machinesPercent(machine.memoryPercent);
    if (!machine.online)
        return QStringLiteral("Offline") + dot +
               (machine.sshDestination ? QStringLiteral("SSH source available when connected")
                                       : QStringLiteral("reachability only"));
    // Reached only by online machines that are not local. One present reading is enough to skip
    // these texts and show the CPU and memory line.
    if (!machine.cpuPercent && !machine.memoryPercent)
        return machine.sshDestination ? QStringLiteral("Online · select as SSH source")
                                      : QStringLiteral("Online · reachability only");
    return QStringLiteral("CPU ") + machinesPercent(machine.cpuPercent) + dot + QStringLiteral("memory ") +
           machinesPercent(machine.memoryPercent);
}

// The local flag outranks the operating system, and only the exact text "ios" gives the phone
// symbol.
QString MachineTile::icon(const ListedMachine& machine) {
    if (machine.isLocal)
        return QStringLiteral("laptopcomputer");
    return machine.os == QStringLiteral("ios") ? QStringLiteral("iphone") : QStringLiteral("desktopcomputer");
}

// m_mark is left out of the initialiser list and set in the body, where each branch of the mark
// choice assigns it.
MachineTile::MachineTile(const ListedMachine& machine, bool selected, bool curtained, QWidget* parent)
    : QWidget(parent), m_machine(machine), m_selected(selected), m_icon(icon(machine)), m_summary(summary(machine)) {
    setObjectName(QStringLiteral("machineTile"));
    setMinimumHeight(minimumHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);

    auto* glyph = new SymbolView(m_icon, T::pixelSize(T::Font::body), T::secondary(), this);
    glyph->setFixedWidth(kMachinesIconWidth);
    row->addWidget(glyph, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* nameRow = new QHBoxLayout;
    // Creates either the bar or the name label. The null pointer of the other one is what nameText
    // and spokenText test.
    if (curtained) {
        m_bar = new CurtainBar(Curtain::placeholder(), this);
        nameRow->addWidget(m_bar);
    } else {
        QFont nameFont = T::font(T::Font::body);
        nameFont.setWeight(QFont::Medium);
        // The label gets the revealed form of the name while m_machine keeps the delivered one, so
        // nameText and spokenText return the revealed text and can differ from machine().name.
        m_name = plainLabel(HiddenCharacters::revealLine(machine.name), nameFont, T::text(), this);
        m_name->setObjectName(QStringLiteral("machineTileName"));
        nameRow->addWidget(m_name);
    }
    if (selected) {
        //: Marks the machine that is the current SSH source.
        QLabel* source = plainLabel(machinesOverviewText("Source"), T::font(T::Font::caption), T::accent(), this);
        source->setObjectName(QStringLiteral("machineTileSource"));
        holdColourInRow(source, T::accent());
        nameRow->addWidget(source);
    }
    nameRow->addStretch(1);
    texts->addLayout(nameRow);
    QLabel* line = plainLabel(m_summary, T::font(T::Font::callout), T::secondary(), this);
    line->setObjectName(QStringLiteral("machineTileSummary"));
    holdColourInRow(line, T::secondary());
    // Ignoring the width hint keeps a long summary from widening the whole list.
    line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(line);
    if (!machine.detail.isEmpty() && !curtained) {
        m_detail = plainLabel(HiddenCharacters::revealLine(machine.detail), T::font(T::Font::caption), T::secondary(), this);
        m_detail->setObjectName(QStringLiteral("machineTileDetail"));
        holdColourInRow(m_detail, T::secondary());
        m_detail->setWordWrap(true);
        // Limits the wrapped detail to two lines; at a line spacing of 14 that is 28, and the
        // remainder is cut off.
        m_detail->setMaximumHeight(2 * m_detail->fontMetrics().lineSpacing());
        texts->addWidget(m_detail);
    }
    row->addLayout(texts, 1);

    QWidget* mark = nullptr;
    // Must precede the destination test, as a selected machine has a destination as well and would
    // end up with the chevron.
    if (selected) {
        m_mark = MachineTileMark::checkmark;
        mark = new SymbolView(QStringLiteral("checkmark"), T::pixelSize(T::Font::body), T::accent(), this);
    } else if (machine.sshDestination) {
        m_mark = MachineTileMark::chevron;
        mark = new SymbolView(QStringLiteral("chevron.right"), T::pixelSize(T::Font::caption), T::secondary(), this);
    } else {
        m_mark = machine.online ? MachineTileMark::onlineDot : MachineTileMark::offlineDot;
        mark = new MachineAvailabilityDot(machine.online ? T::accent() : T::tertiary(), this);
    }
    // The tile is read as one element through spokenText, which already words the state that these
    // symbols draw.
    hideFromAccessibility(glyph);
    hideFromAccessibility(mark);
    row->addWidget(mark, 0, Qt::AlignVCenter);
    // The address is left out while the screen may be seen by others.
    setToolTip(curtained ? QString() : machine.address);
}

QString MachineTile::nameText() const { return m_name ? m_name->text() : QString(); }

QString MachineTile::detailText() const { return m_detail ? m_detail->text() : QString(); }

// Reads the labels rather than the machine, so whatever the curtain keeps off the tile is kept out
// of the speech as well.
QString MachineTile::spokenText() const {
    QStringList parts{m_name ? m_name->text() : Curtain::placeholder()};
    if (m_selected)
        parts.append(machinesOverviewText("Source"));
    parts.append(m_summary);
    if (m_detail)
        parts.append(m_detail->text());
    return parts.join(QStringLiteral(", "));
}

MachinesOverviewView::MachinesOverviewView(QuillmoorStore& store, QWidget* parent) : QWidget(parent), m_store(store) {
    setObjectName(QStringLiteral("machinesOverview"));
    m_holder = new QVBoxLayout(this);
    m_holder->setContentsMargins(0, 0, 0, 0);
    connect(&m_store, &QuillmoorStore::changed, this, &MachinesOverviewView::refresh);
    // The curtain can change without the store reporting anything, so it needs its own way into
    // refresh.
    m_curtain.follow([this] { refresh(); });
    refresh();
}

// Returns tiles for the built slots only, so the list can be shorter than the number of machines
// and changes with scrolling. A selectable tile sits in the button beside its slot, a plain one
// inside the slot itself.
QList<MachineTile*> MachinesOverviewView::tiles() const {
    QList<MachineTile*> shown;
    for (QWidget* slot : m_slots) {
        QWidget* button = machinesSlotButton(slot);
        if (auto* tile = (button ? button : slot)->findChild<MachineTile*>())
            shown << tile;
    }
    return shown;
}

QAbstractButton* MachinesOverviewView::buttonOf(MachineTile* tile) {
    // A plain tile's parent is its holder widget, for which the cast gives null.
    return tile ? qobject_cast<QAbstractButton*>(tile->parentWidget()) : nullptr;
}

bool MachinesOverviewView::event(QEvent* event) {
    // The view joins the panel's scroll area after it is made.
    if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange) {
        // The scroll area has to be known first, because buildNearView takes the visible range
        // from it. Show is handled as well as ParentChange, since an ancestor may be put into a
        // scroll area without this widget's own parent changing.
        watchScroll();
        buildNearView();
    }
    return QWidget::event(event);
}

bool MachinesOverviewView::eventFilter(QObject* watched, QEvent* event) {
    // A taller viewport exposes more of the list without moving the scroll bar, so the resize
    // needs its own trigger. The event is only observed and still goes on to the viewport.
    if (m_scroll && watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        buildNearView();
    return QWidget::eventFilter(watched, event);
}

void MachinesOverviewView::watchScroll() {
    QAbstractScrollArea* scroll = nullptr;
    // Climbs the parents and stops at the nearest scroll area; without one, scroll stays null.
    for (QWidget* above = parentWidget(); above && !scroll; above = above->parentWidget())
        scroll = qobject_cast<QAbstractScrollArea*>(above);
    // Without this return, each Show event would add another connection to the same scroll bar.
    if (scroll == m_scroll)
        return;
    if (m_scroll) {
        // Detaches from the former scroll area, whose movements would otherwise keep triggering
        // builds here.
        m_scroll->verticalScrollBar()->disconnect(this);
        m_scroll->viewport()->removeEventFilter(this);
    }
    m_scroll = scroll;
    if (!scroll)
        return;
    connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { buildNearView(); });
    scroll->viewport()->installEventFilter(this);
}

void MachinesOverviewView::refresh() {
    Shown shown{m_store.machines(), m_store.destination(), m_store.demoMode(), m_curtain.hides()};
    if (m_shown == shown)
        return;
    QList<ListedMachine> ranked = MachineTile::ranked(shown.machines, shown.destination);
    // The test of m_shown must come first, since replaceChanged dereferences it. m_ranked still
    // holds the old list at this point, because replaceChanged compares the two lists.
    if (!m_shown || !replaceChanged(shown, ranked)) {
        m_ranked = std::move(ranked);
        swapPageContent(m_holder, m_content, build(shown));
    } else {
        m_ranked = std::move(ranked);
    }
    m_shown = std::move(shown);
    // Runs last because it needs the new m_ranked, the stored m_shown and, after a rebuild, the
    // m_content that buildSlot uses as parent.
    buildNearView();
}

// Updates slots in place if the same machines stand in the same order and only their data differs.
// Returns false when a full rebuild is needed.
bool MachinesOverviewView::replaceChanged(const Shown& shown, const QList<ListedMachine>& ranked) {
    if (shown.destination != m_shown->destination || shown.demoMode != m_shown->demoMode ||
        shown.curtained != m_shown->curtained || ranked.size() != m_ranked.size())
        return false;
    // All ids are checked before any slot is touched, so a false result leaves the list as it was.
    for (qsizetype index = 0; index < ranked.size(); ++index) {
        if (ranked.at(index).id != m_ranked.at(index).id)
            return false;
    }
    for (qsizetype index = 0; index < m_slots.size(); ++index) {
        // Slots are numbered from the first built machine: with m_first at 10, slot 2 shows
        // machine 12. Changed machines outside the built range need nothing here, as they are read
        // from m_ranked once they are built.
        const qsizetype at = m_first + index;
        if (ranked.at(at) == m_ranked.at(at))
            continue;
        QWidget* old = m_slots.at(index);
        QWidget* next = buildSlot(ranked.at(at), shown);
        // Inserted at the old slot's index, so the new one takes its place when the old one is
        // removed.
        m_list->insertWidget(m_list->indexOf(old), next);
        QWidget* focused = QApplication::focusWidget();
        // Has to be read before the old slot is dropped, because hiding a focused widget takes its
        // focus away. The button is compared separately since the slot is not its ancestor.
        const bool hadFocus = focused && (focused == machinesSlotButton(old) || old->isAncestorOf(focused));
        machinesDropSlot(m_list, old);
        m_slots[index] = next;
        // The new button keeps the old one's place in the Tab order and its focus.
        if (QWidget* button = machinesSlotButton(next)) {
            // Walks back over plain slots, which have no button, to the nearest one that does. If
            // there is none, the Tab order is left alone.
            for (qsizetype before = index - 1; before >= 0; --before) {
                if (QWidget* previous = machinesSlotButton(m_slots.at(before))) {
                    QWidget::setTabOrder(previous, button);
                    break;
                }
            }
            if (hadFocus)
                button->setFocus();
        }
    }
    return true;
}

// Makes only the empty column with its two spacers; the tiles follow from buildNearView once the
// content is in place. Clearing m_slots forgets the old pointers without deleting anything, as
// those widgets belong to the content being replaced.
QWidget* MachinesOverviewView::build(const Shown&) {
    auto* content = new QWidget;
    m_list = new QVBoxLayout(content);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(0);
    // Tiles not built keep their place in the list's height.
    m_above = new QWidget(content);
    m_above->setFixedHeight(0);
    m_list->addWidget(m_above);
    m_rest = new QWidget(content);
    m_rest->setFixedHeight(0);
    m_list->addWidget(m_rest);
    m_slots.clear();
    m_first = 0;
    return content;
}

// Estimates a slot's height from the first measured slot of its kind. Zero means not measured yet,
// and then the minimum tile height plus both gaps, 12 in all, is used.
int MachinesOverviewView::slotHeight(const ListedMachine& machine) const {
    const int measured = machine.sshDestination ? m_buttonHeight : m_plainHeight;
    return measured > 0 ? measured : MachineTile::minimumHeight + 2 * kMachinesPlainGap;
}

void MachinesOverviewView::dropSlots() {
    for (QWidget* slot : std::as_const(m_slots))
        machinesDropSlot(m_list, slot);
    m_slots.clear();
}

void MachinesOverviewView::buildNearView() {
    if (!m_shown || !m_list)
        return;
    // The part of the list to build, in the list's own coordinates.
    int from = 0;
    // Without a scroll area there is no visible range to ask for, so the first 960 of the list's
    // height is built.
    int to = 2 * kMachinesBuildReach;
    if (m_scroll) {
        const int view = m_scroll->viewport()->height();
        // Scrolled down by 1000, the view lies at y = -1000 in the viewport, so top is 1000. A
        // viewport 300 high then has a reach of 480, and the wanted part runs from 520 to 1780.
        const int top = -mapTo(m_scroll->viewport(), QPoint(0, 0)).y();
        const int reach = std::max(view, kMachinesBuildReach);
        from = top - reach;
        to = top + view + reach;
    }
    // The machines whose estimated places meet that part.
    qsizetype first = 0;
    int y = 0;
    // Skips machines that end at or before the wanted part. With slots of 54 and a start at 520,
    // nine end by 486 and first becomes 9; the next loop adds 24 more until y is 1782, past 1780,
    // so last is 33, one beyond the final machine wanted.
    while (first < m_ranked.size() && y + slotHeight(m_ranked.at(first)) <= from)
        y += slotHeight(m_ranked.at(first++));
    qsizetype last = first;
    while (last < m_ranked.size() && y < to)
        y += slotHeight(m_ranked.at(last++));
    const qsizetype built = m_first + m_slots.size();
    // Built slots that still cover the wanted ones stay; a jump, or a scroll that left
    // more built above than is wanted, builds afresh.
    if (first >= m_first && last <= built && !(m_slots.isEmpty() && last > first))
        return;
    // With machines 0 to 19 built, wanting 12 to 29 keeps them and adds 20 to 29. Wanting 20 to 37
    // starts afresh, since the 20 left above outnumber the 18 wanted. Starting above m_first or
    // beyond the built end also does, because slots are only ever appended and must stay
    // contiguous.
    if (m_slots.isEmpty() || first < m_first || first > built || first - m_first > last - first) {
        dropSlots();
        m_first = first;
    } else {
        first = built;  // only the ones below are missing
    }
    // New slots go in directly before the lower spacer, which keeps the spacer last and the slots
    // in ranked order.
    int position = m_list->indexOf(m_rest);
    for (qsizetype index = first; index < last; ++index) {
        const ListedMachine& machine = m_ranked.at(index);
        QWidget* slot = buildSlot(machine, *m_shown);
        m_list->insertWidget(position++, slot);
        // A reference to the field for this kind of slot: the first one built sets the height that
        // slotHeight then returns for all others of that kind.
        int& measured = machine.sshDestination ? m_buttonHeight : m_plainHeight;
        // A wrapped detail's hint before layout can be far taller than the tile will be.
        if (measured == 0)
            measured = std::clamp(slot->sizeHint().height(), MachineTile::minimumHeight,
                                  3 * MachineTile::minimumHeight);
        m_slots << slot;
    }
    // Both spacers are summed after the loop so that they use heights measured in it. Five unbuilt
    // machines of 54 above the first slot give an upper spacer of 270.
    int above = 0;
    for (qsizetype index = 0; index < m_first; ++index)
        above += slotHeight(m_ranked.at(index));
    int rest = 0;
    for (qsizetype index = m_first + m_slots.size(); index < m_ranked.size(); ++index)
        rest += slotHeight(m_ranked.at(index));
    m_above->setFixedHeight(above);
    m_rest->setFixedHeight(rest);
}

QWidget* MachinesOverviewView::buildSlot(const ListedMachine& machine, const Shown& shown) {
    if (machine.sshDestination) {
        // In demo mode no machine is marked as the source, though a matching one is still ranked
        // first.
        const bool selected = !shown.demoMode && *machine.sshDestination == shown.destination;
        auto* tile = new MachineTile(machine, selected, shown.curtained);
        QuillmoorButton* button = QuillmoorButton::row(tile, 8, m_content);
        button->setObjectName(QStringLiteral("machinesOverviewMachine"));
        button->setToolTip(tile->toolTip());
        //: Hint of a machine that can become the SSH source.
        button->setAccessibleDescription(machinesOverviewText("Use this SSH machine as the source; return to the inbox"));
        button->setAccessibleName(tile->spokenText());
        readAsOneElement(button, selected);
        // Captures a copy, because the reference points into m_ranked, which refresh replaces
        // while unchanged slots live on. The copy stays current, since replaceChanged rebuilds a
        // slot whose machine differs.
        connect(button, &QAbstractButton::clicked, this, [this, machine] { m_store.selectMachine(machine); });
        return rowButtonSlot(button);
    }
    // The gaps are margins of a holder rather than separate spacing items, so a plain machine is
    // one widget in the list and can be inserted, found and removed like a button's slot.
    auto* holder = new QWidget(m_content);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, kMachinesPlainGap, 0, kMachinesPlainGap);
    auto* tile = new MachineTile(machine, false, shown.curtained, holder);
    tile->setAccessibleName(tile->spokenText());
    readAsOneElement(tile);
    column->addWidget(tile);
    return holder;
}

}  // namespace quillmoor

#include "moc_machines_overview_view.cpp"
