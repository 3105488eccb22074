#include "app/panel/pane_column.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

#include "app/store/approvals/approval_center.h"
#include "app/views/inbox/weekly_recap_view.h"
#include "app/controllers/curtain/share_state_monitor.h"
#include "app/controllers/modules/module_center.h"
#include "app/controllers/today/weekly_summary_controller.h"
#include "app/views/music/compact_music_slot.h"
#include "app/panel/function_catalogue.h"
#include "app/panel/module_introduction.h"
#include "app/panel/module_pane_router.h"
#include "app/panel/notch_canvas.h"
#include "app/panel/pane_fit.h"
#include "app/panel/panel_build_hold.h"
#include "app/controllers/recording/screen_recording_controller.h"
#include "app/views/recording/screen_recording_status.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/retired_widgets.h"
#include "app/ui/curtain_views.h"
#include "app/ui/quillmoor_buttons.h"

namespace quillmoor {

namespace {

QString columnText(const char* text) {
    return QCoreApplication::translate("Quillmoor", text);
}

}  // namespace

PaneColumn::PaneColumn(QuillmoorStore& store, std::function<void(double)> report, QWidget* parent,
                       DetailPageContent::StartDetached start)
    : QWidget(parent), m_store(store), m_start(std::move(start)) {
    setObjectName(QStringLiteral("paneColumn"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_headingRow = new QWidget(this);
    auto* headingLayout = new QHBoxLayout(m_headingRow);
    headingLayout->setContentsMargins(sideInset, 0, sideInset, 0);
    m_headingView = new PaneHeadingView(PaneHeading{}, false, m_headingRow);
    headingLayout->addWidget(m_headingView, 1, Qt::AlignVCenter);
    m_headingRow->setMinimumHeight(headingHeight);
    m_headingRow->hide();
    column->addWidget(m_headingRow);

    // The fitted content area: what it measures feeds the panel's height; a pane taller
    // than the panel is cut at the bottom edge.
    m_fit = new PaneFit(std::move(report), this);
    m_area = new QWidget();
    m_area->setObjectName(QStringLiteral("paneContent"));
    m_areaLayout = new QVBoxLayout(m_area);
    m_areaLayout->setSpacing(0);
    // The recording status card goes first, above the back row, 8 above what follows.
    m_recordingStatus = new QWidget(m_area);
    m_recordingStatus->setObjectName(QStringLiteral("recordingStatusSlot"));
    auto* statusLayout = new QVBoxLayout(m_recordingStatus);
    statusLayout->setContentsMargins(0, 0, 0, 8);
    statusLayout->addWidget(new ScreenRecordingStatus(m_store.screenRecording(), m_recordingStatus));
    m_recordingStatus->setVisible(m_store.screenRecording().showsStatus());
    m_areaLayout->addWidget(m_recordingStatus);
    m_backRow = new QWidget(m_area);
    auto* backLayout = new QHBoxLayout(m_backRow);
    backLayout->setContentsMargins(0, 0, 0, 0);
    m_back = QuillmoorButton::action(QString(), false, false, m_backRow);
    m_back->setObjectName(QStringLiteral("backButton"));
    m_back->setSymbol(QStringLiteral("chevron.left"));
    connect(m_back, &QAbstractButton::clicked, this, [this] { (void)m_store.goBack(); });
    backLayout->addWidget(m_back);
    backLayout->addStretch(1);
    m_backRow->hide();
    m_areaLayout->addWidget(m_backRow);
    m_fit->setPane(m_area);
    m_fit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    column->addWidget(m_fit, 1);

    // Between the content area and the footer come the compact music slot (while the
    // root view shows it, setMusicSlotShown) and the weekly summary row
    // (built in syncWeeklyRow). The recording status card goes first in the content
    // area, above the back row.

    m_footer = new PanelFooterLine(QString(), this);
    m_footer->hide();
    column->addWidget(m_footer);

    // The column spans the panel's canvas: laid out at that width from the start, the
    // first height it reports when the panel opens is already the pane's own.
    resize(int(NotchCanvas::width), 0);

    connect(&m_store, &QuillmoorStore::changed, this, &PaneColumn::refresh);
    connect(&m_store.modules(), &ModuleCenter::settingsChanged, this, &PaneColumn::refresh);
    connect(&m_store.modules(), &ModuleCenter::selectedChanged, this, &PaneColumn::refresh);
    connect(&m_store.curtain(), &ShareStateMonitor::changed, this, &PaneColumn::refresh);
    connect(&ApprovalCenter::shared(), &ApprovalCenter::changed, this, &PaneColumn::refresh);
    connect(&m_store.modules().weekly(), &WeeklySummaryController::changed, this, &PaneColumn::syncWeeklyRow);
    refresh();
    syncWeeklyRow();
    // Any header, also one a pane builds later, may change what the visible pane publishes.
    connect(&PaneHeadings::shared(), &PaneHeadings::changed, this, &PaneColumn::updateHeading);
}

void PaneColumn::setHeadingPlace(HeadingPlace place) {
    if (m_headingPlace == place)
        return;
    m_headingPlace = place;
    placeChrome();
}

PaneColumn::Route PaneColumn::route() const {
    Route route;
    if (m_store.catalogueVisible()) {
        route.kind = Route::Kind::catalogue;
        route.settings = m_store.modules().settings();
        return route;
    }
    if (m_store.paletteVisible()) {
        route.kind = Route::Kind::palette;
        return route;
    }
    if (m_store.detail()) {
        route.kind = Route::Kind::page;
        route.detail = m_store.detail();
        if (std::holds_alternative<QuillmoorDetail::Thread>(m_store.detail()->page)) {
            // Only what the session page shows: a snapshot that moves nothing else (a newer
            // update time, a running tool) keeps the page and the press under the pointer.
            if (std::optional<CodexThread> thread = m_store.selectedThread()) {
                CodexThread shown;
                shown.id = thread->id;
                shown.agent = thread->agent;
                shown.title = thread->title;
                shown.project = thread->project;
                shown.activity = thread->activity;
                shown.model = thread->model;
                shown.usage = thread->usage;
                shown.contextTokens = thread->contextTokens;
                shown.contextWindow = thread->contextWindow;
                route.thread = std::move(shown);
            }
            route.curtain = m_store.curtainPolicy();
            if (route.thread)
                route.answered = ApprovalCenter::shared().autoLog().entries(route.thread->id, route.thread->kind());
        }
        return route;
    }
    route.module = m_store.modules().selected();
    route.kind = m_store.modules().settings().isEnabled(route.module) ? Route::Kind::pane : Route::Kind::introduction;
    return route;
}

QWidget* PaneColumn::build(const Route& route) {
    switch (route.kind) {
    case Route::Kind::catalogue:
        return new FunctionCatalogue(m_store, m_area);
    case Route::Kind::palette:
    case Route::Kind::page:
        return DetailPageContent::make(m_store, m_area, m_start);
    case Route::Kind::pane:
        return ModulePaneRouter::modulePane(route.module, m_store, m_area);
    case Route::Kind::introduction: {
        QPointer<QuillmoorStore> store(&m_store);
        return new ModuleIntroduction(route.module, [store] {
            if (store)
                store->requestSettings(QuillmoorSettingsPage::features);
        }, m_area);
    }
    }
    return nullptr;
}

void PaneColumn::refresh() {
    if (PanelBuildHold::defer(this, [this] { refresh(); }))
        return;
    const Route next = route();
    if (next != m_route) {
        m_route = next;
        if (m_focused) {
            m_areaLayout->removeWidget(m_focused);
            m_focused->hide();
            m_focused->deleteLater();
        }
        m_focused = build(next);
        ++m_builds;
        if (m_focused) {
            m_areaLayout->addWidget(m_focused, 1);
            m_focused->show();
        }
        updateHeading();
    }
    m_recordingStatus->setVisible(m_store.screenRecording().showsStatus());
    // The back row: over a page, not over the palette.
    const bool back = m_store.detail().has_value() && !m_store.paletteVisible();
    m_backRow->setVisible(back);
    if (back) {
        const QString title = m_store.backTitle();
        m_back->setText(title);
        //: Screen-reader label of the Back button; %1 is the page it returns to.
        m_back->setAccessibleName(columnText("Back to %1").arg(title));
        m_back->updateGeometry();
    }
    // What the app cannot keep comes first: the curtain's line is there to see anyway.
    std::optional<QString> footer = m_store.storageLine();
    if (!footer)
        footer = m_store.curtain().state().statusLine();
    m_footer->setVisible(footer.has_value());
    if (footer)
        m_footer->setLine(*footer);
    placeChrome();
}

void PaneColumn::setMusicSlotShown(bool shown) {
    if (shown == (m_musicSlot != nullptr))
        return;
    auto* column = static_cast<QVBoxLayout*>(layout());
    if (!shown) {
        column->removeWidget(m_musicSlot);
        m_musicSlot->hide();
        m_musicSlot->deleteLater();
        m_musicSlot = nullptr;
        return;
    }
    m_musicSlot = new CompactMusicSlot(m_store, this);
    // Right below the content area, above the weekly row and the footer.
    column->insertWidget(column->indexOf(m_fit) + 1, m_musicSlot);
    m_musicSlot->show();
}

void PaneColumn::syncWeeklyRow() {
    const std::optional<QString>& line = m_store.modules().weekly().line();
    if (line == m_weeklyLine)
        return;
    m_weeklyLine = line;
    if (m_weeklyRow) {
        layout()->removeWidget(m_weeklyRow);
        m_weeklyRow->hide();
        m_weeklyRow->deleteLater();
        m_weeklyRow = nullptr;
    }
    if (!line)
        return;
    QPointer<QuillmoorStore> store(&m_store);
    // The recap opens with no page to go back to, so Back returns to the module pane.
    m_weeklyRow = new WeeklySummaryRow(
        *line,
        [store] {
            if (!store)
                return;
            store->modules().weekly().dismiss();
            store->showDetail(QuillmoorDetail::recap(), std::nullopt);
        },
        [store] {
            if (store)
                store->modules().weekly().dismiss();
        },
        this);
    // Above the footer line, the column's last element.
    auto* column = static_cast<QVBoxLayout*>(layout());
    column->insertWidget(column->indexOf(m_footer), m_weeklyRow);
    m_weeklyRow->show();
}

void PaneColumn::updateHeading() {
    const std::optional<PaneHeading> heading = m_focused ? PaneHeader::find(m_focused) : std::nullopt;
    if (heading == m_heading)
        return;
    const bool appears = !m_heading.has_value();
    m_heading = heading;
    if (m_heading && appears) {
        // A heading that appears is drawn at once; only a change of status rolls in.
        auto* view = new PaneHeadingView(*m_heading, false, m_headingRow);
        m_headingRow->layout()->replaceWidget(m_headingView, view);
        retireWidget(m_headingView);
        m_headingView = view;
    } else if (m_heading) {
        m_headingView->setHeading(*m_heading);
    }
    m_headingView->updateGeometry();
    placeChrome();
    Q_EMIT headingChanged();
}

void PaneColumn::placeChrome() {
    const bool inColumn = m_headingPlace == HeadingPlace::column;
    m_headingRow->setVisible(inColumn && m_heading.has_value());
    m_areaLayout->setContentsMargins(sideInset, inColumn ? 4 : 8, sideInset, 0);
}

}  // namespace quillmoor

#include "moc_pane_column.cpp"
