#pragma once

// The container the current pane is laid out in: it measures the pane's natural height
// at its own width, rounded up to a whole point, and reports it after the layout pass,
// only when it changed.

#include <functional>
#include <optional>

#include <QtWidgets/QWidget>

namespace quillmoor {

class PaneFit : public QWidget {
    Q_OBJECT

public:
    explicit PaneFit(std::function<void(double height)> report, QWidget* parent = nullptr);

    // The one pane inside; it is placed at the top-left and given the whole area.
    void setPane(QWidget* pane);
    QWidget* pane() const { return m_pane; }

    // Measures now; a changed height is reported from a later turn of the event loop.
    void measure();
    // The pane's height as it stands now, before any report of it arrives.
    std::optional<double> currentHeight() const;

protected:
    // The pane's natural height at `width`; the pane's height for width, else its size hint.
    virtual std::optional<double> naturalHeight(int width) const;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::function<void(double)> m_report;
    QWidget* m_pane = nullptr;
    std::optional<double> m_reported;
};

}  // namespace quillmoor
