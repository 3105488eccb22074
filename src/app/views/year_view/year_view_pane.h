#pragma once

// The year view's pane: "This year" as a field of day dots, and, once the user
// set a birth date and a lifespan, "Life in weeks". It keeps only view state (the lens,
// the date it renders for, the open sheet); the life data is the module center's. While
// the panel is open a day refresh keeps the date current.

#include <functional>
#include <optional>

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include "app/controllers/year_view/year_view_fixture.h"
#include "app/controllers/year_view/day_refresh.h"
#include "core/year_view/year_view_snapshot.h"

class QVBoxLayout;

namespace quillmoor {

class BleedFrame;

class ModuleCenter;
class PaneHeader;
class YearViewLegend;
class YearViewLifeEditor;
class YearViewWeekField;
class YearViewYearField;
class QuillmoorSegmented;

class YearViewPane : public QWidget {
    Q_OBJECT

public:
    enum class Content : quint8 { year, curtained, life, invitation, checkDate };

    // `visible`: the panel is open. `sources` feed the day refresh (the system's unless given).
    YearViewPane(ModuleCenter& modules, bool visible, QWidget* parent = nullptr,
                    std::optional<YearViewDayRefresh::Sources> sources = std::nullopt);
    ~YearViewPane() override;

    void setPanelVisible(bool visible);

    YearViewLens lens() const;
    // Choosing a lens on the switch.
    void chooseLens(YearViewLens lens);
    double now() const;
    Calendar calendar() const;
    YearViewSnapshot snapshot() const;
    Content content() const { return m_content; }

    // Every text shown below the header, in order, for checks.
    QStringList texts() const;
    QuillmoorSegmented* lensSwitch() const { return m_switch; }
    YearViewYearField* yearField() const { return m_yearField; }
    YearViewWeekField* weekField() const { return m_weekField; }
    YearViewLegend* legend() const { return m_legend; }
    YearViewLifeEditor* editor() const;
    const YearViewDayRefresh& refresh() const { return m_refresh; }

    static QString lensTitle(YearViewLens lens);

private:
    void render();
    void syncRefresh();
    void openEditor();
    void clearLife();
    QWidget* yearLensView();
    QWidget* lifeView(const YearViewSnapshot::Life& life);
    QWidget* invitation();
    QWidget* checkDateView();
    QWidget* curtainedView();

    ModuleCenter& m_modules;
    bool m_visible;
    YearViewLens m_lens = YearViewLens::year;
    double m_now;
    std::function<Calendar()> m_currentCalendar;
    Content m_content = Content::year;
    YearViewDayRefresh m_refresh;
    PaneHeader* m_header = nullptr;
    QuillmoorSegmented* m_switch = nullptr;
    QVBoxLayout* m_bodyLayout = nullptr;
    BleedFrame* m_bodyFrame = nullptr;
    QWidget* m_body = nullptr;
    YearViewYearField* m_yearField = nullptr;
    YearViewWeekField* m_weekField = nullptr;
    YearViewLegend* m_legend = nullptr;
    QPointer<YearViewLifeEditor> m_editor;
    bool m_hadLife = false;
};

}  // namespace quillmoor
