#pragma once

// The body of the open panel: from top to bottom the pane heading (when the panel puts
// it in the column), the fitted content area, the weekly summary row (while the weekly
// summary offers its line) and the curtain's footer line. The content
// area shows the function catalogue, the palette or a detail page with its back row,
// else the selected module's pane, or its introduction when the module is turned off.
// The column keeps no state: it rebuilds its content whenever what it shows changes,
// and only then, so a pane keeps its own state while the store changes around it.

#include <functional>
#include <optional>

#include <QtWidgets/QWidget>

#include "app/panel/detail_page_content.h"
#include "app/store/quillmoor_detail.h"
#include "app/ui/pane_chrome.h"
#include "core/approvals/auto_approval_log.h"
#include "core/curtain/curtain.h"
#include "core/modules/module_settings.h"
#include "core/sessions/codex_telemetry.h"

class QVBoxLayout;

namespace quillmoor {

class CompactMusicSlot;
class PaneFit;
class PanelFooterLine;
class QuillmoorButton;
class QuillmoorStore;
class WeeklySummaryRow;

class PaneColumn : public QWidget {
    Q_OBJECT

public:
    // Where the pane's heading is drawn: nowhere, beside the camera housing, or here.
    enum class HeadingPlace : quint8 { hidden, crown, column };

    static constexpr int sideInset = 16;
    static constexpr int headingHeight = 36;

    // `report` receives each measured height of the fitted content area.
    PaneColumn(QuillmoorStore& store, std::function<void(double height)> report, QWidget* parent = nullptr,
               DetailPageContent::StartDetached start = DetailPageContent::systemStart());

    PaneFit* paneFit() const { return m_fit; }
    HeadingPlace headingPlace() const { return m_headingPlace; }
    void setHeadingPlace(HeadingPlace place);
    // The heading the visible pane publishes.
    const std::optional<PaneHeading>& heading() const { return m_heading; }

    // What the content area shows now, below the back row.
    QWidget* focusedContent() const { return m_focused; }
    QuillmoorButton* backButton() const { return m_back; }
    // Holds the recording status card while the recorder has something to show.
    QWidget* recordingStatus() const { return m_recordingStatus; }
    PaneHeadingView* headingView() const { return m_headingView; }
    PanelFooterLine* footer() const { return m_footer; }
    // The weekly summary row while the weekly summary offers its line.
    WeeklySummaryRow* weeklyRow() const { return m_weeklyRow; }
    // The compact music slot above the weekly row, while the root view shows it.
    void setMusicSlotShown(bool shown);
    CompactMusicSlot* musicSlot() const { return m_musicSlot; }
    // How many times the content was built; a pane is rebuilt only when its route changed.
    int builds() const { return m_builds; }

    // Re-reads the store and rebuilds what changed.
    void refresh();

Q_SIGNALS:
    void headingChanged();

private:
    struct Route {
        enum class Kind : quint8 { catalogue, palette, page, pane, introduction };
        Kind kind = Kind::pane;
        QuillmoorModuleID module = QuillmoorModuleID::inbox;
        std::optional<QuillmoorDetail> detail;
        // What the catalogue and the session page draw from.
        std::optional<QuillmoorModuleSettings> settings;
        std::optional<CodexThread> thread;
        std::optional<Curtain> curtain;
        QList<AutoApprovalLog::Entry> answered;
        bool operator==(const Route&) const = default;
    };
    Route route() const;
    QWidget* build(const Route& route);
    void updateHeading();
    void placeChrome();
    void syncWeeklyRow();

    QuillmoorStore& m_store;
    DetailPageContent::StartDetached m_start;
    HeadingPlace m_headingPlace = HeadingPlace::column;
    std::optional<PaneHeading> m_heading;
    std::optional<Route> m_route;
    PaneHeadingView* m_headingView;
    QWidget* m_headingRow;
    PaneFit* m_fit;
    QWidget* m_area;
    QVBoxLayout* m_areaLayout;
    QWidget* m_backRow;
    QWidget* m_recordingStatus = nullptr;
    QuillmoorButton* m_back;
    QWidget* m_focused = nullptr;
    PanelFooterLine* m_footer;
    WeeklySummaryRow* m_weeklyRow = nullptr;
    CompactMusicSlot* m_musicSlot = nullptr;
    std::optional<QString> m_weeklyLine;
    int m_builds = 0;
};

}  // namespace quillmoor
