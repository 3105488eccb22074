/*
 * Lays out the Signals page as one scrolled column: heading, a slot for the revenue overview, the
 * signal cards and a button to the connection settings. The revenue block is not made here; it is
 * handed in through setRevenueOverview after construction, and the slot keeps its place until
 * then.
 */
#include "app/views/signals/signals_pane.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

#include "app/views/signals/signals_overview_view.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/module_chrome.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_panel_heading.h"

namespace quillmoor {

namespace {

// Looks the text up in the shared "Quillmoor" context; without a translation the source text comes
// back.
QString signalsText(const char* text) {
    return QCoreApplication::translate("Quillmoor", text);
}

}  // namespace

SignalsPane::SignalsPane(QuillmoorStore& store, QWidget* parent) : QWidget(parent), m_store(store) {
    setObjectName(QStringLiteral("signalsPane"));
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    //: Subtitle of the Signals page.
    column->addWidget(new QuillmoorPanelHeading(
        QStringLiteral("Signals"),
        signalsText("Revenue from RevenueCat and activity from Mixpanel. Read-only, with the time of each update."),
        page));
    // A widget of its own, so the overview can be placed or replaced later without working out its
    // position in the column.
    auto* slot = new QWidget(page);
    slot->setObjectName(QStringLiteral("revenueOverviewSlot"));
    m_revenueSlot = new QVBoxLayout(slot);
    m_revenueSlot->setContentsMargins(0, 0, 0, 0);
    column->addWidget(slot);
    m_cards = new SignalsOverviewView(m_store, page);
    column->addWidget(m_cards);
    //: Button of the Signals page that opens the Connections settings.
    m_manage = QuillmoorButton::action(signalsText("Manage signal connections…"), false, false, page);
    m_manage->setSymbol(QStringLiteral("slider.horizontal.3"));
    m_manage->setObjectName(QStringLiteral("signalsManageConnections"));
    connect(m_manage, &QAbstractButton::clicked, this, [this] {
        // The request first, so the settings window opens on Connections.
        m_store.setSignalsSettingsRequested(true);
        // The callback may be unset; the request recorded above then stays in the store and no
        // window is opened from here.
        if (m_store.onSettings)
            m_store.onSettings();
    });
    auto* manageRow = new QHBoxLayout;
    manageRow->addWidget(m_manage);
    manageRow->addStretch(1);
    column->addLayout(manageRow);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ModuleScroll(page, this), 1);
}

// Takes the old overview out of the layout at once and deletes it when control returns to the
// event loop. Pass a different widget from the one now placed, since that one is scheduled for
// deletion. Null just empties the slot, and revenueOverview() then returns null.
void SignalsPane::setRevenueOverview(QWidget* overview) {
    if (m_revenue) {
        m_revenueSlot->removeWidget(m_revenue);
        m_revenue->deleteLater();
    }
    m_revenue = overview;
    if (overview)
        m_revenueSlot->addWidget(overview);
}

}  // namespace quillmoor

#include "moc_signals_pane.cpp"
