#pragma once

// The button widgets of every pane: one class paints the four shapes of the shared
// chrome, plus the quiet text button, the tinted card button and the control group.
// Keyboard focus shows only when it came from Tab or Backtab.

#include <QtWidgets/QAbstractButton>

#include "app/ui/button_chrome.h"

class QVariantAnimation;
class QHBoxLayout;

namespace quillmoor {

// Hover (animated as the motion policy allows), keyboard focus and the view context,
// shared by the chrome-drawn buttons.
class ChromeButtonBase : public QAbstractButton {
    Q_OBJECT

public:
    // The state the chrome is drawn in now.
    ChromeState chromeState() const;
    bool keyboardFocused() const { return m_keyboardFocus && hasFocus(); }

protected:
    explicit ChromeButtonBase(QWidget* parent);
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Called whenever the look may have changed (hover, press, focus, enabled).
    virtual void lookChanged() { update(); }

private:
    void setHovered(bool hovered);

    double m_hover = 0;
    bool m_keyboardFocus = false;
    QVariantAnimation* m_hoverAnimation = nullptr;
};

class QuillmoorButton : public ChromeButtonBase {
    Q_OBJECT

public:
    // An action button: 28 high with 12 at the sides, or a 32-high capsule.
    static QuillmoorButton* action(const QString& text, bool prominent = false, bool capsule = false,
                                   QWidget* parent = nullptr);
    // A square glyph button `size` on a side.
    static QuillmoorButton* icon(const QString& symbol, double size = 28, QWidget* parent = nullptr);
    // A full-width row around `content`, padded 8 at the sides and `verticalInset` above
    // and below; the content takes the chrome's text colour and never takes clicks.
    static QuillmoorButton* row(QWidget* content, double verticalInset = 8, QWidget* parent = nullptr);

    QuillmoorButton(const QuillmoorButtonChrome& chrome, QWidget* parent = nullptr);

    const QuillmoorButtonChrome& chrome() const { return m_chrome; }
    void setSymbol(const QString& symbol);
    const QString& symbol() const { return m_symbol; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Draws a button of `chrome` with `text` and `symbol` in `state` into `bounds`.
    static void paintLabelled(QPainter& painter, const QRectF& bounds, const QuillmoorButtonChrome& chrome,
                              const ChromeState& state, const QString& text, const QString& symbol);
    // The size of the label (text and glyph) of a button of `chrome`.
    static QSizeF labelSize(const QString& text, const QString& symbol);

protected:
    void paintEvent(QPaintEvent* event) override;
    void lookChanged() override;

private:
    QuillmoorButtonChrome m_chrome;
    QString m_symbol;
    QWidget* m_content = nullptr;
};

class QuillmoorTextButton : public ChromeButtonBase {
    Q_OBJECT

public:
    explicit QuillmoorTextButton(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A card whose content the caller lays out in `contentLayout()`; the chrome washes it
// with the tint and never dims it when disabled.
class QuillmoorCardButton : public ChromeButtonBase {
    Q_OBJECT

public:
    explicit QuillmoorCardButton(const QColor& tint, QWidget* parent = nullptr);

    QHBoxLayout* contentLayout() const { return m_layout; }
    const QColor& tint() const { return m_tint; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void lookChanged() override;

private:
    QColor m_tint;
    QHBoxLayout* m_layout;
    QVariantAnimation* m_pressAnimation;
    double m_press = 0;
};

// A row (or column) of related controls; it adds nothing of its own.
class QuillmoorControlGroup : public QWidget {
    Q_OBJECT

public:
    explicit QuillmoorControlGroup(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);
    void addWidget(QWidget* control);
};

// Stands in a layout for `target`, which is drawn `overhang` beyond it on the left and
// right (a negative overhang insets it). The target lives beside this frame in the same
// parent, so its overhang is not clipped by a container.
class BleedFrame : public QWidget {
    Q_OBJECT

public:
    BleedFrame(QWidget* target, double overhang, QWidget* parent = nullptr);

    QWidget* target() const { return m_target; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The target follows: a frame hidden before its window first shows sends no hide
    // event, and its target, a sibling, would show with the window.
    void setVisible(bool visible) override;

protected:
    bool event(QEvent* event) override;

private:
    void place();

    QWidget* m_target;
    int m_overhang;
};

// An icon button laid out in a 16 px column when it bleeds (a 28 px button overhangs 6
// on each side), else at its own size.
QWidget* iconButtonSlot(QuillmoorButton* button, bool bleeds);
// A row button whose highlight reaches 8 beyond its content column on each side.
QWidget* rowButtonSlot(QuillmoorButton* button);
// A text button whose text lines up with its neighbours while its wash reaches 8 beyond.
QWidget* textButtonSlot(QuillmoorTextButton* button);

}  // namespace quillmoor
