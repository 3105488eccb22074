#pragma once

// The top of every module pane. A pane's `PaneHeader` does not draw its title: it holds
// the heading the panel shows, inline beside the camera housing or at the top of the
// pane column, and draws only the pane's accessory controls.

#include <optional>

#include <QtWidgets/QWidget>

class QVariantAnimation;

namespace quillmoor {

struct PaneHeading {
    QString title;
    QString status;  // empty: no status

    // The width the heading takes on one line, as PaneHeadingView draws it inline: the
    // title, then 8 and the status; each text rounded up on its own.
    double width() const;
    // The rounding rule alone: a title of 100.2 and a status of 40.1 give 150.
    static double combinedWidth(double titleWidth, std::optional<double> statusWidth);

    bool operator==(const PaneHeading&) const = default;
};

class PaneHeader : public QWidget {
    Q_OBJECT

public:
    // `accessory` (or none) sits at the leading edge; with an accessory the header takes
    // 16 below it, without one no room at all.
    explicit PaneHeader(const PaneHeading& heading, QWidget* accessory = nullptr, QWidget* parent = nullptr);

    const PaneHeading& heading() const { return m_heading; }
    void setHeading(const PaneHeading& heading);
    QWidget* accessory() const { return m_accessory; }

    // The heading a pane publishes: that of the first header in depth-first order
    // inside `pane` (itself included), or none.
    static std::optional<PaneHeading> find(const QWidget* pane);

Q_SIGNALS:
    void headingChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    PaneHeading m_heading;
    QWidget* m_accessory;
};

// Told whenever any pane header changes its heading or is shown, so a view that shows
// the heading follows headers a pane builds after it was mounted (a new editor after a
// take, say), not only those present at first.
class PaneHeadings : public QObject {
    Q_OBJECT

public:
    static PaneHeadings& shared();

Q_SIGNALS:
    void changed();
};

// Draws a heading: the title (never cut) and the status in secondary text with steady
// digits, on one line inline, else wrapping to at most two lines. Changes of the status
// roll its text in unless motion is reduced.
class PaneHeadingView : public QWidget {
    Q_OBJECT

public:
    static constexpr double spacing = 8;

    PaneHeadingView(const PaneHeading& heading, bool isInline, QWidget* parent = nullptr);

    const PaneHeading& heading() const { return m_heading; }
    void setHeading(const PaneHeading& heading);
    bool isInline() const { return m_inline; }
    bool isRolling() const;
    // The status lines as drawn at the view's width.
    QList<QString> shownStatusLines() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return !m_inline; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<QString> statusLines(const QString& status, double width) const;
    double titleWidth() const;

    PaneHeading m_heading;
    PaneHeading m_previous;
    bool m_inline;
    double m_roll = 1;  // 1: settled on m_heading
    QVariantAnimation* m_rollAnimation;
};

}  // namespace quillmoor
