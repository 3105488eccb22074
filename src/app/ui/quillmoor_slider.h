#pragma once

// The panes' horizontal slider: a thin track, a fill and a round thumb over a fraction
// from 0 to 1. A press anywhere on the track jumps there; Left and Right step it while
// it has keyboard focus; screen readers increment and decrement it. It has no caption:
// its label is only spoken. The value belongs to the caller: the slider shows what it is
// given and reports what the user chose through valueChanged(), never rounding to the
// step.

#include <QtWidgets/QWidget>

namespace quillmoor {

class SwipeExclusionRegion;

class QuillmoorSlider : public QWidget {
    Q_OBJECT

public:
    static constexpr double controlHeight = 28;
    static constexpr double trackHeight = 4;
    static constexpr double thumbSize = 16;
    // The focus ring reaches this far beyond the track on the left and right, so the
    // widget is that much wider than its place in a layout (see sliderSlot()).
    static constexpr int ringOverhang = 8;

    struct Geometry {
        double width = 1;        // W: the track's width, at least 1
        double fillWidth = 0;    // W × f
        double thumbOffset = 0;  // from the track's left end; negative below 16 wide

        bool operator==(const Geometry&) const = default;
    };

    // The fraction as drawn: 0 below 0 and for a NaN, 1 above 1.
    static double drawnFraction(double value);
    static Geometry geometry(double value, double trackWidth);
    // The value as a whole percentage in the current locale ("50%"), unclamped; a value
    // that is not a finite number reads "0%", as it is drawn.
    static QString spokenPercent(double value);

    explicit QuillmoorSlider(const QString& label, double step = 0.05, QWidget* parent = nullptr);

    double value() const { return m_value; }
    // The caller's value; it is shown as given and no signal is sent.
    void setValue(double value);
    double step() const { return m_step; }
    const QString& label() const { return m_label; }
    // The track's rectangle inside the widget.
    QRectF trackRect() const;
    SwipeExclusionRegion* swipeExclusion() const { return m_exclusion; }
    bool focusRingShown() const { return m_keyboardFocus && hasFocus(); }

    // Moves the value by `delta`, clamped to 0…1, when enabled.
    void adjust(double delta);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // The user chose `value` (always within 0…1).
    void valueChanged(double value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void choose(double value);
    void dragTo(double x);

    QString m_label;
    double m_step;
    double m_value = 0;
    bool m_keyboardFocus = false;
    bool m_dragging = false;
    SwipeExclusionRegion* m_exclusion;
};

// The slider's place in a layout: as wide as its track, with the slider laid over it
// `ringOverhang` wider on each side.
QWidget* sliderSlot(QuillmoorSlider* slider);

}  // namespace quillmoor
