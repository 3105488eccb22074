/*
 * Shows a list of machines as tiles and lets a click on one with an SSH destination hand that
 * machine to the store. The view gathers the store's list, destination and demo mode plus the
 * curtain state into one value, compares it with the value last drawn, and on a difference ranks
 * the machines and builds the whole content widget anew. Tiles are therefore fixed once
 * constructed: their texts, mark and tooltip come from constructor arguments, and a change of
 * state means a new tile. Under the curtain a tile leaves out the name, detail and address but
 * keeps its summary line.
 */
#include "app/views/machines/fleet_overview_view.h"

#include <algorithm>

#include <QtCore/QCoreApplication>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/views/machines/page_content_swap.h"
#include "app/views/machines/one_accessible_element.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/accessible_roles.h"
#include "app/ui/curtain_views.h"
#include "app/ui/plain_label.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/surfaces.h"
#include "app/ui/view_environment.h"
#include "core/presentation/curtain.h"
#include "core/sessions/format.h"

namespace quillmoor {

namespace {

namespace T = QuillmoorTheme;

constexpr int kFleetIconWidth = 24;
constexpr int kFleetDotSize = 4;

QString fleetText(const char* text) {
    return QCoreApplication::translate("Quillmoor", text);
}

QString fleetPercent(std::optional<double> value) {
    return Format::value(value, QStringLiteral("%"), 0);
}

// The 4 × 4 dot of a machine that cannot be chosen.
class FleetAvailabilityDot : public QWidget {
public:
    // The colour is fixed for the dot's lifetime; a machine that goes offline gets a new dot with
    // its new tile.
    FleetAvailabilityDot(const QColor& color, QWidget* parent) : QWidget(parent), m_color(color) {
        setFixedSize(kFleetDotSize, kFleetDotSize);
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

}  // namespace

// The order of the tests decides overlaps: a machine whose destination matches ranks 0 even when
// it is offline or local, and a local machine ranks 1 without its online flag being looked at.
// Lower ranks are listed first.
int FleetMachineTile::rank(const FleetMachine& machine, const QString& destination) {
    if (machine.sshDestination && *machine.sshDestination == destination)
        return 0;
    if (machine.isLocal)
        return 1;
    return machine.online ? 2 : 3;
}

QList<FleetMachine> FleetMachineTile::ranked(const QList<FleetMachine>& machines, const QString& destination) {
    QList<FleetMachine> sorted = machines;
    // The sort has to be stable, because many machines share a rank. Delivered ranks 2, 3, 0, 2
    // become 0, 2, 2, 3 with the two online machines still in their delivered order.
    std::stable_sort(sorted.begin(), sorted.end(), [&](const FleetMachine& a, const FleetMachine& b) {
        return rank(a, destination) < rank(b, destination);
    });
    return sorted;
}

// The cases run from most to least specific. The local test precedes the offline one, so this
// computer shows its readings whatever its online flag says.
QString FleetMachineTile::summary(const FleetMachine& machine) {
    const QString dot = QStringLiteral(" · ");
    if (machine.isLocal)
        return QStringLiteral("This Mac") + dot + QStringLiteral("CPU ") + fleetPercent(machine.cpuPercent) + dot +
               QStringLiteral("memory ") + fleetPercent(machine.memoryPercent);
    if (!machine.online)
        return QStringLiteral("Offline") + dot +
               (machine.sshDestination ? QStringLiteral("SSH source available when connected")
                                       : QStringLiteral("reachability only"));
    // Both readings must be absent to reach these texts. With only one present the line below
    // still names both, and the empty one goes through fleetPercent as an empty optional.
    if (!machine.cpuPercent && !machine.memoryPercent)
        return machine.sshDestination ? QStringLiteral("Online · select as SSH source")
                                      : QStringLiteral("Online · reachability only");
    return QStringLiteral("CPU ") + fleetPercent(machine.cpuPercent) + dot + QStringLiteral("memory ") +
           fleetPercent(machine.memoryPercent);
}

// Being local wins over the operating system, and the match on "ios" is exact, so any other value,
// an empty one included, gets the desktop symbol.
QString FleetMachineTile::icon(const FleetMachine& machine) {
    if (machine.isLocal)
        return QStringLiteral("laptopcomputer");
    return machine.os == QStringLiteral("ios") ? QStringLiteral("iphone") : QStringLiteral("desktopcomputer");
}

// The icon and summary are computed once from the argument and kept, so the accessors return what
// was drawn. m_mark is not in the initialiser list; each branch of the mark choice below has to
// set it.
FleetMachineTile::FleetMachineTile(const FleetMachine& machine, bool selected, bool curtained, QWidget* parent)
    : QWidget(parent), m_machine(machine), m_selected(selected), m_icon(icon(machine)), m_summary(summary(machine)) {
    setObjectName(QStringLiteral("fleetMachineTile"));
    setMinimumHeight(minimumHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);

    auto* glyph = new SymbolView(m_icon, T::pixelSize(T::Font::body), T::secondary(), this);
    glyph->setFixedWidth(kFleetIconWidth);
    row->addWidget(glyph, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* nameRow = new QHBoxLayout;
    // Exactly one of m_bar and m_name is created. The other stays null, which is how nameText and
    // spokenText tell a curtained tile from an open one.
    if (curtained) {
        m_bar = new CurtainBar(Curtain::placeholder(), this);
        nameRow->addWidget(m_bar);
    } else {
        QFont nameFont = T::font(T::Font::body);
        nameFont.setWeight(QFont::Medium);
        m_name = plainLabel(machine.name, nameFont, T::text(), this);
        m_name->setObjectName(QStringLiteral("fleetMachineName"));
        nameRow->addWidget(m_name);
    }
    if (selected) {
        //: Marks the machine that is the current SSH source.
        QLabel* source = plainLabel(fleetText("Source"), T::font(T::Font::caption), T::accent(), this);
        source->setObjectName(QStringLiteral("fleetMachineSource"));
        holdColourInRow(source, T::accent());
        nameRow->addWidget(source);
    }
    nameRow->addStretch(1);
    texts->addLayout(nameRow);
    QLabel* line = plainLabel(m_summary, T::font(T::Font::callout), T::secondary(), this);
    line->setObjectName(QStringLiteral("fleetMachineSummary"));
    holdColourInRow(line, T::secondary());
    // With the horizontal size hint ignored, a long summary cannot force the tile, and with it the
    // list, to grow wider.
    line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(line);
    if (!machine.detail.isEmpty() && !curtained) {
        m_detail = plainLabel(machine.detail, T::font(T::Font::caption), T::secondary(), this);
        m_detail->setObjectName(QStringLiteral("fleetMachineDetail"));
        holdColourInRow(m_detail, T::secondary());
        m_detail->setWordWrap(true);
        // Caps the wrapped detail at two lines: a line spacing of 15 gives a maximum height of 30,
        // and further text is cut off.
        m_detail->setMaximumHeight(2 * m_detail->fontMetrics().lineSpacing());
        texts->addWidget(m_detail);
    }
    row->addLayout(texts, 1);

    QWidget* mark = nullptr;
    // Selection is tested first because a selected machine also has a destination and would
    // otherwise get the chevron. Dots are left for machines without a destination.
    if (selected) {
        m_mark = FleetTileMark::checkmark;
        mark = new SymbolView(QStringLiteral("checkmark"), T::pixelSize(T::Font::body), T::accent(), this);
    } else if (machine.sshDestination) {
        m_mark = FleetTileMark::chevron;
        mark = new SymbolView(QStringLiteral("chevron.right"), T::pixelSize(T::Font::caption), T::secondary(), this);
    } else {
        m_mark = machine.online ? FleetTileMark::onlineDot : FleetTileMark::offlineDot;
        mark = new FleetAvailabilityDot(machine.online ? T::accent() : T::tertiary(), this);
    }
    // The symbols carry nothing a screen reader needs to hear separately: the state they show is
    // in spokenText as "Source" or in the summary.
    hideFromAccessibility(glyph);
    hideFromAccessibility(mark);
    row->addWidget(mark, 0, Qt::AlignVCenter);
    // The address is left out while the screen may be seen by others.
    setToolTip(curtained ? QString() : machine.address);
}

QString FleetMachineTile::nameText() const { return m_name ? m_name->text() : QString(); }

QString FleetMachineTile::detailText() const { return m_detail ? m_detail->text() : QString(); }

// Builds the text from what the tile shows, so a curtained name is read as the placeholder and a
// hidden detail is skipped. A selected tile could read "Studio, Source, CPU 12% · memory 40%".
QString FleetMachineTile::spokenText() const {
    QStringList parts{m_name ? m_name->text() : Curtain::placeholder()};
    if (m_selected)
        parts.append(fleetText("Source"));
    parts.append(m_summary);
    if (m_detail)
        parts.append(m_detail->text());
    return parts.join(QStringLiteral(", "));
}

FleetOverviewView::FleetOverviewView(QuillmoorStore& store, QWidget* parent) : QWidget(parent), m_store(store) {
    setObjectName(QStringLiteral("fleetOverview"));
    // The holder layout must exist before the refresh that ends this constructor, since the
    // content is put into it.
    m_holder = new QVBoxLayout(this);
    m_holder->setContentsMargins(0, 0, 0, 0);
    connect(&m_store, &QuillmoorStore::changed, this, &FleetOverviewView::refresh);
    watchViewContext(this, [this] { refresh(); });
    refresh();
}

QList<FleetMachineTile*> FleetOverviewView::tiles() const {
    // The search has to be recursive: a selectable tile is a child of its button, not of the
    // content widget itself.
    return m_content ? m_content->findChildren<FleetMachineTile*>() : QList<FleetMachineTile*>{};
}

QAbstractButton* FleetOverviewView::buttonOf(FleetMachineTile* tile) {
    // A tile that only shows state has the plain content widget as its parent, so the cast yields
    // null for it.
    return tile ? qobject_cast<QAbstractButton*>(tile->parentWidget()) : nullptr;
}

void FleetOverviewView::refresh() {
    Shown shown{m_store.machines(), m_store.destination(), m_store.demoMode(),
                ViewContext::of(this).environment().curtain.hides(CurtainPane::machines)};
    // An empty m_shown equals no value, so the first call gets past this test and builds. Later
    // calls stop here when nothing shown has changed, which keeps the existing widgets and their
    // focus.
    if (m_shown == shown)
        return;
    swapPageContent(m_holder, m_content, build(shown));
    // Moved only after build has read it; moving earlier would hand build an emptied value.
    m_shown = std::move(shown);
}

QWidget* FleetOverviewView::build(const Shown& shown) {
    auto* content = new QWidget;
    auto* list = new QVBoxLayout(content);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    for (const FleetMachine& machine : FleetMachineTile::ranked(shown.machines, shown.destination)) {
        if (machine.sshDestination) {
            // Demo mode suppresses the selection only. Ranking still uses the destination, so a
            // matching machine stays first but shows a chevron.
            const bool selected = !shown.demoMode && *machine.sshDestination == shown.destination;
            auto* tile = new FleetMachineTile(machine, selected, shown.curtained);
            QuillmoorButton* button = QuillmoorButton::row(tile, 8, content);
            button->setObjectName(QStringLiteral("fleetMachine"));
            // Copied from the tile, so it is empty under the curtain here too.
            button->setToolTip(tile->toolTip());
            //: Hint of a machine that can become the SSH source.
            button->setAccessibleDescription(fleetText("Use this SSH machine as the source; return to the inbox"));
            button->setAccessibleName(tile->spokenText());
            readAsOneElement(button, selected);
            // The machine is captured by value because the loop variable refers into the temporary
            // ranked list, which is gone after the loop.
            connect(button, &QAbstractButton::clicked, this,
                    [this, machine] { m_store.selectMachine(machine); });
            list->addWidget(rowButtonSlot(button));
        } else {
            // Selection requires a destination, so it is plainly false for this kind of tile.
            auto* tile = new FleetMachineTile(machine, false, shown.curtained, content);
            tile->setAccessibleName(tile->spokenText());
            readAsOneElement(tile);
            list->addSpacing(6);
            list->addWidget(tile);
            list->addSpacing(6);
        }
    }
    return content;
}

}  // namespace quillmoor
