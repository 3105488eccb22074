#pragma once

// The narrow strip at the top of the inbox: the "Demo" badge while sample data shows,
// the agents' plan usage, the problem that stops this machine's collector, and the SSH
// machine, by name, while it keeps failing. When none of them applies the strip is
// hidden and takes no room.

#include <optional>

#include <QtCore/QList>
#include <QtWidgets/QAbstractButton>

#include "core/curtain/curtain.h"
#include "core/sessions/usage_limits.h"

class QHBoxLayout;
class QVBoxLayout;

namespace quillmoor {

class QuillmoorStore;
class UsageRow;

// What the strip shows, read from the store for one moment.
struct InboxStripState {
    bool demoMode = false;
    QList<UsageReading> readings;
    // Seconds since 1970 at which the usage windows were read.
    double now = 0;
    std::optional<QString> localProblem;
    // The SSH machine that keeps failing, by name, with its problem (failingSourceText).
    std::optional<QString> failingSource;

    // Whether the strip shows anything at all.
    bool present() const {
        return demoMode || !readings.isEmpty() || localProblem.has_value() || failingSource.has_value();
    }
    bool showsTopRow() const { return demoMode || !readings.isEmpty(); }
    bool showsProblem() const { return localProblem.has_value() && !demoMode; }
    bool showsFailingSource() const { return failingSource.has_value() && !demoMode; }

    // The open usage windows of `limits` at `now`; none without limits.
    static QList<UsageReading> readingsOf(const std::optional<UsageLimits>& limits, double now);
    // What `store` shows at `date` (seconds since 1970): its demo mode, the usage of its
    // snapshot, this machine's collector problem and the SSH machine that keeps failing.
    static InboxStripState read(const QuillmoorStore& store, double date);

    bool operator==(const InboxStripState&) const = default;
};

// The capsule that says sample data is showing; a click leaves the demo.
class DemoBadge : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr double glyphSize = 11;
    static constexpr double spacing = 4;
    static constexpr double horizontalPadding = 8;
    static constexpr double verticalPadding = 2;
    static constexpr double borderWidth = 0.5;

    explicit DemoBadge(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void focusInEvent(QFocusEvent* event) override;

private:
    bool m_keyboardFocus = false;
};

// The owner passes a new state whenever the store changes and at every tick of its
// timeline (so a closed usage window disappears), and leaves the demo on request
// (QuillmoorStore::leaveDemo).
class InboxStatusStrip : public QWidget {
    Q_OBJECT

public:
    static constexpr int spacing = 8;
    static constexpr int bottomPadding = 16;
    static constexpr int topRowHeight = 18;

    explicit InboxStatusStrip(QWidget* parent = nullptr);

    // Shows `state`; the problem text passes the curtain of the view context.
    void setState(const InboxStripState& state);
    const InboxStripState& state() const { return m_state; }

    DemoBadge* demoBadge() const { return m_badge; }
    UsageRow* usageRow() const { return m_usage; }
    // The problem row as shown now (a text with its symbol, or a curtain bar); none
    // when there is no problem row.
    QWidget* problemRow() const { return m_problem.row; }
    // The failing SSH machine's row, the same way.
    QWidget* failingSourceRow() const { return m_failing.row; }

Q_SIGNALS:
    // The badge was clicked: the owner leaves the demo.
    void leaveDemoRequested();

private:
    struct ProblemRow {
        QWidget* row = nullptr;
        std::optional<CurtainedText> shown;
    };

    void refresh();
    // Shows `text` (through the curtain) in `problem`'s row, or no row for none.
    void showProblem(ProblemRow& problem, const std::optional<QString>& text);

    InboxStripState m_state;
    bool m_applied = false;
    QVBoxLayout* m_layout;
    QWidget* m_topRow;
    DemoBadge* m_badge;
    UsageRow* m_usage;
    ProblemRow m_problem;
    ProblemRow m_failing;
};

}  // namespace quillmoor
