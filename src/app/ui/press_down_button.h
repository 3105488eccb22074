#pragma once

// A control that acts the moment the pointer goes down, not on release: segments, dock
// buttons, the inline notice, the crown's trailing buttons. Space (key-down, no repeats)
// and the accessible press act too; a disabled control takes no focus and passes Space
// on. It adds no fill of its own, only the keyboard-focus ring.

#include <QtWidgets/QAbstractButton>

namespace quillmoor {

class PressDownButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit PressDownButton(QWidget* parent = nullptr);

    bool keyboardFocused() const { return m_keyboardFocus && hasFocus(); }
    // The focus policy while enabled (strong by default); a control that a click must not
    // focus takes Qt::TabFocus.
    void setEnabledFocusPolicy(Qt::FocusPolicy policy);

Q_SIGNALS:
    // The action: once per press, when it begins.
    void triggered();

protected:
    // Draws the control's own content; the focus ring is drawn over it.
    virtual void paintContent(QPainter& painter);

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fire();

    bool m_keyboardFocus = false;
    Qt::FocusPolicy m_enabledFocus = Qt::StrongFocus;
};

}  // namespace quillmoor
