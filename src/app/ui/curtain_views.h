#pragma once

// What the privacy curtain looks like: the grey bar that stands in for a hidden value,
// the line a hidden pane shows with its reveal button, and the panel's footer line; and
// the part every view the curtain can hide shares.

#include <functional>

#include <QtWidgets/QWidget>

#include "core/curtain/curtain.h"

class QBoxLayout;

namespace quillmoor {

class QuillmoorTextButton;

// A 120 × 10 bar and its label. Screen readers and the tooltip give the label (views
// pass "Hidden"); the bar itself never carries the hidden value.
class CurtainBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int barWidth = 120;
    static constexpr int barHeight = 10;
    static constexpr int spacing = 8;

    explicit CurtainBar(const QString& label, QWidget* parent = nullptr);

    const QString& label() const { return m_label; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static void paintBar(QPainter& painter, const QRectF& bar, bool highContrast);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
};

// "Hidden during calls and shares", with the reveal button when the curtain offers one;
// empty (and taking no room) when the curtain does not hide `pane`.
class CurtainNotice : public QWidget {
    Q_OBJECT

public:
    explicit CurtainNotice(CurtainPane pane, QWidget* parent = nullptr);

    CurtainPane pane() const { return m_pane; }
    // The reveal button, or none when the curtain offers no reveal (or hides nothing).
    QuillmoorTextButton* revealButton() const;

protected:
    bool event(QEvent* event) override;

private:
    void refresh();

    CurtainPane m_pane;
    QMetaObject::Connection m_contextConnection;
    QWidget* m_content;
    QuillmoorTextButton* m_reveal;
};

// One line of caption text at the bottom of the open panel: 22 high, padded 16 at the
// sides, cut to one line however long.
class PanelFooterLine : public QWidget {
    Q_OBJECT

public:
    static constexpr int height = 22;

    explicit PanelFooterLine(const QString& line = {}, QWidget* parent = nullptr);
    void setLine(const QString& line);
    const QString& line() const { return m_line; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_line;
};

// What a view the curtain can hide does with it: its notice stands in its column (taking
// no room while the curtain leaves the view alone), it asks whether the curtain of its
// view context hides it now, and it refreshes on every change of that context.
class PaneCurtain final {
public:
    PaneCurtain(QWidget* pane, CurtainPane which) : m_pane(pane), m_which(which) {}

    CurtainPane which() const { return m_which; }
    bool hides() const;
    // A new notice at the end of `column`, a child of the column's widget.
    CurtainNotice* addNotice(QBoxLayout* column, int stretch = 0, Qt::Alignment alignment = {}) const;
    // Runs `refresh` now and on each change of the view's context, also when the view
    // moves into another one.
    void follow(std::function<void()> refresh) const;

private:
    QWidget* m_pane;
    CurtainPane m_which;
};

// Lifting the curtain eases the content back in over 0.15 s; hiding is instant.
void easeInAfterCurtainLifts(QWidget* widget);

}  // namespace quillmoor
