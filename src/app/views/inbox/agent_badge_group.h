#pragma once

// One badge per agent beside the camera housing: the agent's mark with a small count
// capsule on its upper right corner. Every badge is a button that opens the Inbox. The
// group draws what it is given; the inbox model chose the badges and the crown the
// layout. Keyboard focus on a badge stands for a screen reader's focus (Qt cannot see a
// screen reader's own cursor): the group reports it with the crown's notice id, so the
// notice stays while the user listens.

#include <functional>
#include <optional>

#include <QtCore/QList>
#include <QtWidgets/QAbstractButton>

#include "app/ui/spoken_control.h"
#include "core/crown/crown_wings.h"
#include "core/sessions/agent_notification_badge.h"

namespace quillmoor {

class AgentBadgeGroup;

class AgentBadgeCell : public QAbstractButton, public SpokenControl {
    Q_OBJECT

public:
    AgentBadgeCell(AgentBadgeGroup& group, QWidget* parent);

    const AgentNotificationBadge& badge() const { return m_badge; }
    void setBadge(const AgentNotificationBadge& badge, const QString& value);

    QAccessible::Role spokenRole() const override { return QAccessible::Button; }
    QString spokenValue() const override { return m_value; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    AgentBadgeGroup& m_group;
    AgentNotificationBadge m_badge;
    QString m_value;
    bool m_keyboardFocus = false;
};

class AgentBadgeGroup : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AgentBadgeGroup)

public:
    static constexpr double spacing = 6;
    static constexpr double cellHeight = 24;
    // Room above and below the cells for the capsule that rises over the mark, and
    // beside them for a capsule that reaches past its cell: the widget is this much
    // larger than its row on each side.
    static constexpr double overhang = 5;
    static constexpr double sideOverhang = 12;
    static constexpr double markSize = 18;
    static constexpr double glyphMarkSize = 14;

    explicit AgentBadgeGroup(QWidget* parent = nullptr);
    ~AgentBadgeGroup() override;

    // Performed on every click of a badge.
    std::function<void()> open;
    // A notice id exactly as held (also none) and whether a badge now holds focus.
    std::function<void(const std::optional<QString>&, bool)> focusChanged;

    void setBadges(const QList<AgentNotificationBadge>& badges, const CrownBadgeLayout& layout,
                   const std::optional<QString>& noticeID);
    void setHighContrast(bool value);

    const QList<AgentNotificationBadge>& badges() const { return m_badges; }
    const CrownBadgeLayout& layout() const { return m_layout; }
    const std::optional<QString>& noticeID() const { return m_noticeID; }
    const std::optional<Agent>& focusedAgent() const { return m_focusedAgent; }
    QList<AgentBadgeCell*> cells() const { return m_cells; }

    // The texts of one badge.
    static QString displayName(Agent agent);
    static QString countText(qint64 count, CrownBadgeLayout::Numerals numerals);
    static QString valueText(qint64 count);
    static QString toneLabel(AgentNotificationBadge::Tone tone);
    static QString hint(const AgentNotificationBadge& badge);
    static QString help(const AgentNotificationBadge& badge);
    static QColor toneColor(AgentNotificationBadge::Tone tone, bool highContrast);

    // Draws one badge's mark and capsule centred in `cell` (24 high).
    static void paintBadge(QPainter& painter, const QRectF& cell, const AgentNotificationBadge& badge,
                           CrownBadgeLayout::Numerals numerals, bool highContrast);
    // The cell's width for badge `index`: its layout width, or 18 when the layout has none.
    double cellWidth(qsizetype index) const;

    // The row's own width (the layout's cells and spacing), without the side overhang.
    double rowWidth() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class AgentBadgeCell;
    void placeCells();
    void focusMoved(QWidget* now);
    void report(const std::optional<QString>& id, bool focused);

    QList<AgentNotificationBadge> m_badges;
    CrownBadgeLayout m_layout;
    std::optional<QString> m_noticeID;
    std::optional<Agent> m_focusedAgent;
    bool m_highContrast = false;
    QList<AgentBadgeCell*> m_cells;
    QMetaObject::Connection m_focusWatch;
};

}  // namespace quillmoor
