#pragma once

// The panes' on/off switch: a caption followed by a capsule track whose round knob sits
// at the right end when on. The whole row is one button: a click released on the
// caption, the gap or the track flips it. The knob travels as the motion policy allows,
// also when the owner changes the value.

#include <QtWidgets/QAbstractButton>

#include "app/ui/spoken_control.h"
#include "app/ui/quillmoor_theme.h"

class QVariantAnimation;

namespace quillmoor {

class QuillmoorSwitch : public QAbstractButton, public SpokenControl {
    Q_OBJECT

public:
    static constexpr double trackWidth = 36;
    static constexpr double trackHeight = 24;
    static constexpr double knobSize = 16;
    static constexpr double knobInset = 4;
    static constexpr double spacing = 8;
    // The focus ring reaches this far beyond the row on the left and right, so the
    // widget is that much wider than its place in a layout (see switchSlot()).
    static constexpr int ringOverhang = 4;

    explicit QuillmoorSwitch(const QString& title, bool isOn = false, QWidget* parent = nullptr);

    // The row of caption, gap and track, inside the widget.
    QRectF labelRect() const;
    QRectF trackRect() const;
    // The knob as drawn now; `knobPosition()` runs from 0 (left, off) to 1 (right, on).
    QRectF knobRect() const;
    double knobPosition() const { return m_position; }
    bool knobMoving() const;
    const MotionAnimation& lastKnobAnimation() const { return m_lastAnimation; }
    // The opacity the row is drawn at now.
    double drawnOpacity() const;
    bool focusRingShown() const { return m_keyboardFocus && hasFocus(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    QAccessible::Role spokenRole() const override { return QAccessible::CheckBox; }
    QString spokenValue() const override;
    void addSpokenState(QAccessible::State& state) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void moveKnob(bool on);

    double m_position;
    bool m_keyboardFocus = false;
    MotionAnimation m_lastAnimation;
    QVariantAnimation* m_animation;
};

// The switch's place in a layout: the row itself, with the switch laid over it
// `ringOverhang` wider on each side.
QWidget* switchSlot(QuillmoorSwitch* control);

}  // namespace quillmoor
