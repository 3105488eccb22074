/*
 * Builds the machines page in two parts. The top part, with the source name, readings and action
 * buttons, is made anew by build() whenever the store's snapshot, error or destination, or the
 * curtain, changes. The device list below it is created once and updates itself. Store and curtain
 * signals both lead to refresh(), which compares the new state with the one last drawn and swaps
 * the content only if they differ. Clicks go back to the store: a reading opens its metric page,
 * and the refresh button runs the steps given at construction.
 */
#include "app/views/machines/machines_pane.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/views/approvals/approval_view_parts.h"
#include "app/ui/page_content_swap.h"
#include "app/views/inbox/inbox_sections.h"
#include "app/controllers/machines/machines_monitor.h"
#include "app/controllers/signals/signals_monitor.h"
#include "app/controllers/signals/revenue_cat_monitor.h"
#include "app/views/machines/machines_overview_view.h"
#include "app/views/machines/one_accessible_element.h"
#include "app/store/quillmoor_detail.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/accessible_roles.h"
#include "app/ui/curtain_views.h"
#include "app/ui/module_chrome.h"
#include "app/ui/plain_label.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_panel_heading.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/surfaces.h"
#include "core/curtain/curtain.h"
#include "core/sessions/format.h"
#include "core/approvals/hidden_characters.h"

namespace quillmoor {

namespace {

namespace T = QuillmoorTheme;

// 1024 cubed, so the figures are binary units: 17179869184 bytes come out as 16.
constexpr double kMachinesGibibyte = 1073741824.0;
constexpr int kReadingRowHeight = 32;
constexpr int kReadingIconWidth = 24;

// The context is the fixed word "Quillmoor", not the class name, so translations of these texts
// must be filed under it. A text without a translation comes back unchanged.
QString machinesText(const char* text) {
    return QCoreApplication::translate("Quillmoor", text);
}

// Lays out one reading as icon, label, value and chevron inside a single button. The row leaves
// the click unconnected; build() adds that, since only the pane can reach the store.
QuillmoorButton* machinesReadingRow(const MachinesPane::Reading& reading, QWidget* parent) {
    auto* content = new QWidget;
    content->setFixedHeight(kReadingRowHeight);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* glyph = new SymbolView(reading.symbol, T::pixelSize(T::Font::body), T::secondary(), content);
    glyph->setFixedWidth(kReadingIconWidth);
    // The icon only decorates the label beside it, so it is kept out of what a screen reader
    // meets. The same goes for the chevron.
    hideFromAccessibility(glyph);
    row->addWidget(glyph, 0, Qt::AlignVCenter);
    row->addWidget(plainLabel(reading.label, T::font(T::Font::body), T::text(), content), 0, Qt::AlignVCenter);
    row->addStretch(1);
    QFont valueFont = T::font(T::Font::body);
    valueFont.setWeight(QFont::Medium);
    auto* value = new DigitsLabel(reading.value, valueFont, T::text(), content);
    value->setObjectName(QStringLiteral("machinesReadingValue"));
    row->addWidget(value, 0, Qt::AlignVCenter);
    auto* chevron =
        new SymbolView(QStringLiteral("chevron.right"), T::pixelSize(T::Font::caption), T::secondary(), content);
    hideFromAccessibility(chevron);
    row->addWidget(chevron, 0, Qt::AlignVCenter);
    auto* button = QuillmoorButton::row(content, 4, parent);
    button->setObjectName(QStringLiteral("machinesReading"));
    // The detail has no label of its own in the row, so the tooltip and the accessible description
    // are the only places that carry it, such as the total behind the used memory.
    button->setToolTip(reading.detail);
    // The row is read as one element, so its name must hold both parts: label "CPU" and value
    // "12%" give "CPU, 12%".
    button->setAccessibleName(reading.label + QStringLiteral(", ") + reading.value);
    button->setAccessibleDescription(reading.detail);
    readAsOneElement(button);
    return button;
}

QuillmoorButton* machinesActionButton(const QString& title, const QString& symbol, QWidget* parent) {
    QuillmoorButton* button = QuillmoorButton::action(title, false, false, parent);
    button->setSymbol(symbol);
    return button;
}

}  // namespace

// Each step holds a QPointer instead of the reference, so a step run after the store is destroyed
// does nothing. The steps are filled in by position, so their order here has to match the members.
MachinesPane::RefreshSteps MachinesPane::RefreshSteps::of(QuillmoorStore& store) {
    QPointer<QuillmoorStore> owner(&store);
    return {[owner] {
                if (owner)
                    owner->machinesMonitor().refresh();
            },
            [owner] {
                if (owner)
                    owner->signalsMonitor().refresh(false);
            },
            [owner] {
                if (owner)
                    owner->revenue().refresh();
            }};
}

// Returns the rows in the order the page shows them. Tokens count as known only when at least one
// thread reported usage: with 0 such threads the total is passed on as missing, so an unknown
// total is not presented as a real 0.
QList<MachinesPane::Reading> MachinesPane::readings(const Snapshot& snapshot) {
    const SystemTelemetry& system = snapshot.system;
    // A missing byte count stays missing through the division instead of turning into 0.
    const auto gib = [](std::optional<double> bytes) -> QString {
        return Format::value(bytes ? std::optional(*bytes / kMachinesGibibyte) : std::nullopt, QString(), 1) +
               QStringLiteral(" GB");
    };
    return {
        {QuillmoorMetric::cpu, QStringLiteral("cpu"), QStringLiteral("CPU"),
         Format::value(system.cpuPercent, QStringLiteral("%"), 0), QStringLiteral("Utilization across all CPUs")},
        {QuillmoorMetric::memory, QStringLiteral("memorychip"), QStringLiteral("Memory"), gib(system.memoryUsedBytes),
         QStringLiteral("of ") + gib(system.memoryTotalBytes)},
        {QuillmoorMetric::tokens, QStringLiteral("sparkles"), QStringLiteral("Reported lifetime tokens"),
         Format::tokens(snapshot.codex.usageKnownThreads >= 1 ? std::optional(snapshot.codex.totalTokens)
                                                              : std::nullopt),
         QStringLiteral("Reported session lifetime usage")},
        {QuillmoorMetric::temperature, QStringLiteral("thermometer.medium"), QStringLiteral("Temperature"),
         Format::value(system.cpuCelsius, QStringLiteral("°C"), 0), QStringLiteral("Temperature sensors")},
    };
}

// A snapshot wins over the destination, even when its hostname is empty. With no snapshot and
// destination "build-box" the result is "build-box"; the fixed sentence appears only when both are
// absent.
QString MachinesPane::sourceName(const std::optional<Snapshot>& snapshot, const QString& destination) {
    if (snapshot)
        return snapshot->machine.hostname;
    if (!destination.isEmpty())
        return destination;
    return QStringLiteral("No source selected");
}

MachinesPane::MachinesPane(QuillmoorStore& store, QWidget* parent)
    : MachinesPane(store, RefreshSteps::of(store), parent) {}

// Takes the refresh steps from the caller, so the button can be driven without the store's
// monitors. An empty step is allowed and is skipped on click.
MachinesPane::MachinesPane(QuillmoorStore& store, RefreshSteps steps, QWidget* parent)
    : QWidget(parent), m_store(store), m_steps(std::move(steps)) {
    setObjectName(QStringLiteral("machinesPane"));
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    auto* top = new QWidget(page);
    // Holds only the replaceable top part. Whatever is added to the page's column instead survives
    // a refresh.
    m_holder = new QVBoxLayout(top);
    m_holder->setContentsMargins(0, 0, 0, 0);
    column->addWidget(top);
    // The list below keeps its own state and redraws on its own.
    column->addWidget(new QuillmoorDivider(page));
    column->addWidget(new ModuleSectionLabel(QStringLiteral("Your devices"), std::nullopt, nullptr, page));
    m_overview = new MachinesOverviewView(m_store, page);
    column->addWidget(m_overview);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The device list depends on this enclosing scroll area, because it builds only the tiles near
    // the visible part.
    layout->addWidget(new ModuleScroll(page, this), 1);

    connect(&m_store, &QuillmoorStore::changed, this, &MachinesPane::refresh);
    m_curtain.follow([this] { refresh(); });
    // Fills the top part at once; otherwise it would stay empty until the next store or curtain
    // change. It has to follow the creation of m_holder.
    refresh();
}

// Anything build() draws that can change must be part of Shown, or the page would keep the old
// value. When the four values are equal, the present widgets stay, and with them keyboard focus
// and hover.
void MachinesPane::refresh() {
    Shown shown{m_store.snapshot(), m_store.lastError(), m_store.destination(), m_curtain.hides()};
    if (m_shown == shown)
        return;
    // build() reads the state by reference, so it may be moved into m_shown only afterwards.
    swapPageContent(m_holder, m_content, build(shown));
    m_shown = std::move(shown);
}

// Returns a complete new top part without a parent, for refresh() to swap in. Each call also
// points m_refresh at a new button, so a pointer taken from it earlier does not refer to the
// current one.
QWidget* MachinesPane::build(const Shown& shown) {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    column->addWidget(new QuillmoorPanelHeading(
        QStringLiteral("Machines"),
        QStringLiteral("Readings are from one selected SSH source. Other devices show their own availability."),
        content));
    m_curtain.addNotice(column);

    auto* source = new QHBoxLayout;
    // Under the curtain the name is not put into any label here, so neither the screen nor a
    // screen reader gets it from this row.
    if (shown.curtained) {
        source->addWidget(new CurtainBar(Curtain::placeholder(), content), 0, Qt::AlignVCenter);
    } else {
        QLabel* name = plainLabel(HiddenCharacters::revealLine(sourceName(shown.snapshot, shown.destination)), T::font(T::Font::headline), T::text(),
                                  content);
        name->setObjectName(QStringLiteral("machinesSource"));
        // Ignoring the label's own width keeps a long hostname from widening the page; the stretch
        // of 1 then gives it the free space.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        source->addWidget(name, 1, Qt::AlignVCenter);
    }
    // The refresh button belongs at the right end. The name label already takes the spare width,
    // but the curtain bar has no stretch, so there the spacer must take it.
    source->addStretch(shown.curtained ? 1 : 0);
    m_refresh = QuillmoorButton::icon(QStringLiteral("arrow.clockwise"), 28, content);
    m_refresh->setObjectName(QStringLiteral("machinesRefresh"));
    //: Tooltip and accessibility label of the machines page's refresh button.
    const QString refreshLabel = machinesText("Refresh machines and signals");
    m_refresh->setToolTip(refreshLabel);
    m_refresh->setAccessibleName(refreshLabel);
    // The steps run in this order on every click. The check matters because calling an empty
    // std::function throws.
    connect(m_refresh, &QAbstractButton::clicked, this, [this] {
        // Each monitor drops a request that finds its own refresh under way.
        for (const std::function<void()>& step : {m_steps.machines, m_steps.mixpanel, m_steps.revenue})
            if (step)
                step();
    });
    source->addWidget(iconButtonSlot(m_refresh, true), 0, Qt::AlignVCenter);
    column->addLayout(source);

    // A snapshot comes first: its readings are shown even under the curtain, and an error present
    // at the same time is not displayed here. Without one, a curtained error becomes a bar, while
    // the fixed waiting sentence may stay readable because it reveals nothing about the source.
    if (shown.snapshot) {
        auto* rows = new QVBoxLayout;
        rows->setSpacing(0);
        for (const Reading& reading : readings(*shown.snapshot)) {
            QuillmoorButton* row = machinesReadingRow(reading, content);
            // The metric is copied into the handler because the reading belongs to a temporary
            // list that is gone once the loop ends, long before a click.
            connect(row, &QAbstractButton::clicked, this, [this, metric = reading.metric] {
                // Back from the metric page returns here.
                m_store.showDetail(QuillmoorDetail::metric(metric), QuillmoorDetail::machines());
            });
            rows->addWidget(rowButtonSlot(row));
        }
        column->addLayout(rows);
    } else if (shown.curtained && shown.error) {
        auto* bar = new CurtainBar(Curtain::placeholder(), content);
        bar->setObjectName(QStringLiteral("machinesErrorCurtain"));
        column->addWidget(bar);
    } else {
        // Shows the store's error if there is one, otherwise the waiting sentence. This branch is
        // the only one that offers the settings button.
        QLabel* waiting = plainLabel(shown.error.value_or(QStringLiteral("Readings will appear when this source connects.")),
                                     T::font(T::Font::body), T::secondary(), content);
        waiting->setObjectName(QStringLiteral("machinesWaiting"));
        waiting->setWordWrap(true);
        column->addWidget(waiting);
        //: Button of the machines page while its source has no readings.
        QuillmoorButton* settings = QuillmoorButton::action(machinesText("Connection settings"), false, false, content);
        settings->setObjectName(QStringLiteral("machinesConnectionSettings"));
        connect(settings, &QAbstractButton::clicked, this, [this] {
            // The hook is looked up at click time, so it can be set after the page is built; while
            // it is unset the click does nothing.
            if (m_store.onSettings)
                m_store.onSettings();
        });
        auto* settingsRow = new QHBoxLayout;
        settingsRow->addWidget(settings);
        settingsRow->addStretch(1);
        column->addLayout(settingsRow);
    }

    // These buttons are added in every state, with or without a snapshot and also under the
    // curtain.
    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    //: Button of the machines page that opens the Signals page.
    QuillmoorButton* signalsButton =
        machinesActionButton(machinesText("Signals"), QStringLiteral("antenna.radiowaves.left.and.right"), content);
    signalsButton->setObjectName(QStringLiteral("machinesSignals"));
    // A sibling page: no way back here from it.
    connect(signalsButton, &QAbstractButton::clicked, this,
            [this] { m_store.showDetail(QuillmoorDetail::signals(), std::nullopt); });
    actions->addWidget(signalsButton);
    //: Button of the machines page that hands disk clean-up to a local Codex draft.
    QuillmoorButton* cleanup =
        machinesActionButton(machinesText("Free Up Space on This Computer"), QStringLiteral("internaldrive"), content);
    cleanup->setObjectName(QStringLiteral("machinesDiskCleanup"));
    //: Tooltip of the machines page's disk clean-up button.
    cleanup->setToolTip(machinesText("Open a local Codex draft to inspect storage before approving cleanup"));
    // No machine or destination is passed along: the clean-up concerns this computer, not the
    // selected source.
    connect(cleanup, &QAbstractButton::clicked, this, [this] { m_store.openMacDiskCleanup(); });
    actions->addWidget(cleanup);
    actions->addStretch(1);
    column->addLayout(actions);
    return content;
}

}  // namespace quillmoor

#include "moc_machines_pane.cpp"
