#pragma once

// The panes' segmented control: a capsule plate of segments, one per option, with a
// pill behind the chosen one that travels to the next choice as the motion policy
// allows. Segments act when the pointer goes down. Options are caller values; titles
// are shown as the title function gives them, and a badge shows as a small accent dot
// that screen readers speak as the segment's value.

#include <functional>
#include <optional>

#include <QtCore/QList>
#include <QtCore/QRectF>
#include <QtCore/QVariant>
#include <QtWidgets/QWidget>

#include "app/ui/press_down_button.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/spoken_control.h"

class QVariantAnimation;

namespace quillmoor {

class QuillmoorSegment : public PressDownButton, public SpokenControl {
    Q_OBJECT

public:
    static constexpr double segmentHeight = 28;
    static constexpr double horizontalPadding = 12;
    static constexpr double badgeSize = 5;
    static constexpr double badgeShift = 8;

    QuillmoorSegment(const QString& title, std::optional<QString> badge, QWidget* parent = nullptr);

    const QString& title() const { return m_title; }
    const std::optional<QString>& badge() const { return m_badge; }
    bool isSelected() const { return m_selected; }
    // Sets the selection and, at once, its look.
    void setSelected(bool selected);
    // How far the title's colour has turned toward the selected one (0–1), while the
    // selection moves.
    double emphasis() const { return m_emphasis; }
    void setEmphasis(double emphasis);
    // Where the badge dot is drawn, in the segment's coordinates; none without a badge.
    std::optional<QRectF> badgeRect() const;

    QSize sizeHint() const override;

    QAccessible::Role spokenRole() const override { return QAccessible::Button; }
    QString spokenValue() const override { return m_badge.value_or(QString()); }
    void addSpokenState(QAccessible::State& state) const override;

protected:
    void paintContent(QPainter& painter) override;

private:
    QString m_title;
    std::optional<QString> m_badge;
    bool m_selected = false;
    double m_emphasis = 0;
};

class QuillmoorSegmented : public QWidget {
    Q_OBJECT

public:
    using Title = std::function<QString(const QVariant&)>;
    using Badge = std::function<std::optional<QString>(const QVariant&)>;

    static constexpr double padding = 4;

    QuillmoorSegmented(const QString& label, const QList<QVariant>& options, const QVariant& selection,
                       Title title, Badge badge = {}, QWidget* parent = nullptr);

    const QList<QVariant>& options() const { return m_options; }
    const QVariant& selection() const { return m_selection; }
    // The caller's choice; the pill moves there as the motion policy allows.
    void setSelection(const QVariant& selection);
    const QList<QuillmoorSegment*>& segments() const { return m_segments; }

    // The pill as drawn now and where it is going; none when no option is chosen.
    std::optional<QRectF> pillRect() const { return m_pill; }
    std::optional<QRectF> pillTarget() const;
    bool pillMoving() const;
    // How the last move of the pill runs (0 ms: it jumped).
    const MotionAnimation& lastPillAnimation() const { return m_lastAnimation; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    // The user chose `option`, also when it was chosen already.
    void selectionChanged(const QVariant& option);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh(bool animate);
    void layoutSegments();

    QList<QVariant> m_options;
    QVariant m_selection;
    QList<QuillmoorSegment*> m_segments;
    std::optional<QRectF> m_pill;
    QRectF m_pillFrom;
    QRectF m_pillTo;
    QuillmoorSegment* m_leaving = nullptr;
    QuillmoorSegment* m_arriving = nullptr;
    MotionAnimation m_lastAnimation;
    QVariantAnimation* m_animation;
};

}  // namespace quillmoor
