#pragma once

// The one-line panel view of the run monitor's shown notice: its symbol, title and
// detail, its action and a dismiss button. It takes no room while no notice shows.

#include <optional>

#include <QtWidgets/QWidget>

#include "app/store/sources/run_monitor.h"

class QLabel;
class QHBoxLayout;

namespace quillmoor {

class QuillmoorTextButton;

class RunNoticeLine : public QWidget {
    Q_OBJECT

public:
    static constexpr int spacing = 8;
    static constexpr int bottomPadding = 16;

    explicit RunNoticeLine(RunMonitor& monitor, QWidget* parent = nullptr);

    // The notice shown now, if any.
    const std::optional<RunMonitor::Notice>& notice() const { return m_notice; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* detailLabel() const { return m_detail; }
    QuillmoorTextButton* actionButton() const { return m_action; }
    QWidget* dismissButton() const { return m_dismiss; }

    static QString symbol(const RunMonitor::Notice& notice);
    static QString title(const RunMonitor::Notice& notice);
    static std::optional<QString> detail(const RunMonitor::Notice& notice);
    static std::optional<QString> action(const RunMonitor::Notice& notice);
    static QString dismissLabel(const RunMonitor::Notice& notice);
    // A spelled-out span of at most two units among days, hours and minutes.
    static QString duration(double seconds);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    RunMonitor& m_monitor;
    std::optional<RunMonitor::Notice> m_notice;
    QWidget* m_line;
    QLabel* m_symbol;
    QLabel* m_title;
    QLabel* m_detail;
    QuillmoorTextButton* m_action;
    QWidget* m_dismiss;
};

}  // namespace quillmoor
