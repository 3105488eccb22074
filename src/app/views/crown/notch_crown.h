#pragma once

// The strip around the camera housing: a black block the housing's size with a wing on
// each side, always on screen. It draws the store's crown presentation at the width it
// is given and redraws only when something it shows changes: on the store's
// crownChanged(), at the crown's boundary dates, and each second only while a recording
// or a focus clock runs.

#include <functional>
#include <optional>

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtWidgets/QWidget>

#include "app/ui/gated_schedule.h"
#include "app/ui/pane_chrome.h"
#include "app/ui/ring_state.h"
#include "core/crown/crown_presentation.h"

namespace quillmoor {

class MusicLevel;
class AgentBadgeGroup;
class CrownIconButton;
class CrownLabelButton;
class CrownPlainButton;
class InlineNotice;
class ScreenRecordingButton;
class StatusRing;
class QuillmoorStore;

class NotchCrown : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotchCrown)

public:
    // What every wing builder receives for one timeline date.
    struct Reading {
        double date = 0;      // seconds since 1970
        bool online = false;  // the panel is open and the session source is online
        CrownPresentation presentation;
        std::optional<QString> noticeID;  // the compact agent update's event id
    };

    enum class Form : quint8 { notice, wings, bare };

    // One thing drawn in a wing, left to right.
    struct Item {
        enum class Kind : quint8 { dot, symbol, text, pie, usageRing, ring, heading, divider };
        Kind kind = Kind::text;
        QString symbol;  // symbol items
        QString text;    // text items; the heading's title
        QString status;  // the heading's status
        QColor color;
        QFont font;
        double pixelSize = 0;  // the symbol's size
        double width = 0;      // the frame it takes
        double height = 0;     // 0: the wing's height
        double value = 0;      // pie progress, usage fraction
        RingState ring;        // ring items
        std::optional<double> spacingAfter;  // else the wing's spacing
        QString accessibleName;              // empty: not spoken on its own
        // A clickable control the crown places at the item's frame (it draws itself),
        // reaching `overhang` past the frame on each side.
        QWidget* control = nullptr;
        double overhang = 0;
        bool rolls = false;     // a counting number: changed digits roll in
        bool countsUp = false;  // it rolls upward (else downward)

        bool operator==(const Item&) const = default;
    };

    struct Wing {
        QList<Item> items;
        double spacing = 8;
        double padding = 0;  // on the housing's far side: leading or trailing edge
    };

    struct MarkStyle {
        std::optional<QString> symbol;
        QColor tint;
    };

    // `now` gives seconds since 1970; the wall clock when empty.
    explicit NotchCrown(QuillmoorStore& store, std::function<double()> now = {}, QWidget* parent = nullptr);
    ~NotchCrown() override;

    // The open pane's heading, shown by the leading wing while the panel is open.
    void setHeading(std::optional<PaneHeading> heading);
    const std::optional<PaneHeading>& heading() const { return m_heading; }
    void setReduceMotion(bool value) { m_reduceMotion = value; }
    // Inside the island, the island's own black (clipped to its outline) is the crown's
    // background, so the crown paints none of its own.
    void setPaintsBlack(bool value) { m_paintsBlack = value; }

    Reading reading(double at);
    Form form(const Reading& reading) const;
    Wing leftWing(const Reading& reading);
    Wing rightWing(const Reading& reading);
    // Each wing's width: half of what the housing leaves, never negative.
    double wingWidth() const;
    // A recording runs, or a focus clock runs with the focus module on.
    bool needsClock() const;
    // The redraw timeline: boundary dates plus the one-second tick while needsClock().
    GatedSchedule schedule() const;
    // "Screen · 0:07", or "Timelapse · 0:07" during a timelapse run.
    QString recordingLabel(const QString& elapsed) const;
    // The spoken label of the strip as a whole for the date last drawn.
    QString crownLabel(const Reading& reading) const;
    // The date the crown last drew for.
    double drawnDate() const { return m_date; }

    static std::optional<QString> label(const AgentStatus::State& state);
    static MarkStyle style(const CrownPresentation::TrailingMark& mark);
    // "This computer" in demo mode or for a blank source name.
    QString machineLabel() const;

    // The notice row while the crown shows a notice; hidden otherwise.
    InlineNotice& notice() { return *m_notice; }
    // The flash's ring in the leading wing; hidden without a flash.
    StatusRing& ring() { return *m_ring; }
    // The controls, for tests and self-checks.
    CrownIconButton& pinButton() const { return *m_pin; }
    CrownIconButton& collapseButton() const { return *m_collapse; }
    CrownIconButton& searchButton() const { return *m_search; }
    CrownLabelButton& machinesButton() const { return *m_machines; }
    CrownLabelButton& focusButton() const { return *m_focusButton; }
    CrownPlainButton& bellButton() const { return *m_bell; }
    ScreenRecordingButton& recordingButton() const { return *m_record; }
    AgentBadgeGroup& badgeGroup() const { return *m_badges; }
    // The focus number's roll: running while a changed number slides in.
    bool numberRolling() const;
    // Places the controls of the wings drawn now and hides the others.
    void syncControls();

    // Where each item of a wing sits inside the wing's frame.
    static QList<QRectF> itemRects(const Wing& wing, const QRectF& frame, bool trailing);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createControls();
    void paintLabel(QPainter& painter, const QList<Item>& items, const QRectF& frame) const;
    static double labelWidth(const QList<Item>& items, double spacing);
    void holdNotice(const std::optional<QString>& id, bool focused);
    void rollNumber(const QString& number, bool up);
    void paintRolling(QPainter& painter, const Item& item, const QRectF& rect) const;
    double now() const;
    void rearm();
    void drawAt(double at);
    // Shows, fills or hides the notice row for the reading, and tells the arbiter.
    void syncNotice(const Reading& reading);
    void sendVisible(const QString& id, bool visible);
    void syncRing(const Reading& reading);
    QRectF wingFrame(bool trailing) const;
    QList<Item> restingLeading(const Reading& reading);
    QList<Item> restingTrailing(const Reading& reading);
    QList<Item> liveMarks(const Reading& reading);
    std::optional<Item> focusMark(const Reading& reading, bool showsNumber, QList<Item>& out);
    Item mutedGlyph() const;
    void paintWing(QPainter& painter, const Wing& wing, const QRectF& frame, bool trailing) const;
    void paintItem(QPainter& painter, const Item& item, const QRectF& rect) const;

    QuillmoorStore& m_store;
    std::function<double()> m_now;
    ScheduleDriver* m_driver;
    std::optional<PaneHeading> m_heading;
    bool m_reduceMotion = false;
    bool m_paintsBlack = true;
    double m_date = 0;
    std::optional<GatedSchedule> m_running;
    InlineNotice* m_notice;
    StatusRing* m_ring;
    std::optional<QString> m_shownNotice;  // the id reported visible
    std::optional<CrownPresentation::Surface> m_surface;
    CrownIconButton* m_pin = nullptr;
    CrownIconButton* m_collapse = nullptr;
    CrownIconButton* m_search = nullptr;
    CrownLabelButton* m_machines = nullptr;
    CrownLabelButton* m_focusButton = nullptr;
    CrownPlainButton* m_bell = nullptr;
    ScreenRecordingButton* m_record = nullptr;
    AgentBadgeGroup* m_badges = nullptr;
    MusicLevel* m_level = nullptr;
    QList<Item> m_machinesLabel;
    QList<Item> m_focusLabel;
    std::optional<QString> m_bellNotice;  // the notice the bell's focus holds
    // The focus clock's number as it rolls from the last text to the new one.
    QString m_rollFrom;
    QString m_rollTo;
    class QVariantAnimation* m_roll = nullptr;
};

}  // namespace quillmoor
