#pragma once

// The small painted pieces of the Today pane: a symbol button, the capsule chips of the
// wrap-up and the carry-over, the step row of a breakdown, and the two outlined frames
// (a task row's card and the add field's dashed outline).

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>

namespace quillmoor {

// A plain button drawn as one symbol `pixelSize` high in `color`, `side` square.
class TodayGlyphButton : public QAbstractButton {
    Q_OBJECT

public:
    TodayGlyphButton(const QString& symbol, const QColor& color, double pixelSize, int side, QWidget* parent = nullptr);
    const QString& symbol() const { return m_symbol; }
    QSize sizeHint() const override { return {m_side, m_side}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    QColor m_color;
    double m_pixelSize;
    int m_side;
};

// A capsule 28 high with a symbol and a title on one line (cut with an ellipsis when
// the row is short of room), filled with the elevated colour. `outlined` adds the
// strong line inside its edge; `letGo` clears the fill and strikes the title through.
class TodayChip : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int height = 28;
    static constexpr int sideInset = 12;
    static constexpr int symbolSpacing = 6;

    TodayChip(const QString& title, const QString& symbol, bool outlined, bool letGo, QWidget* parent = nullptr);
    const QString& title() const { return m_title; }
    const QString& symbol() const { return m_symbol; }
    bool letGo() const { return m_letGo; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    QString m_symbol;
    bool m_outlined;
    bool m_letGo;
};

// One step of a breakdown: its box and its title over the whole width; a done step is
// ticked, struck through and dimmed.
class TodayStepRow : public QAbstractButton {
    Q_OBJECT

public:
    TodayStepRow(const QString& title, bool done, QWidget* parent = nullptr);
    bool done() const { return m_done; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF titleRect(double width) const;

    bool m_done;
};

// A frame with continuous corners of `radius`: filled and outlined inside its edge,
// or only outlined with a dash pattern when `dashed`.
class TodayOutline : public QWidget {
    Q_OBJECT

public:
    struct Style {
        double radius = 14;
        QColor fill;  // invalid: none
        QColor stroke;
        double lineWidth = 0.6;
        bool dashed = false;
    };
    explicit TodayOutline(const Style& style, QWidget* parent = nullptr);
    const Style& style() const { return m_style; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Style m_style;
};

}  // namespace quillmoor
