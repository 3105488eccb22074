#pragma once

// The Signals page: the revenue overview above the Mixpanel cards, and the way to the
// Connections settings. Read-only; the monitors refresh on their own schedules.

#include <QtWidgets/QWidget>

class QVBoxLayout;

namespace quillmoor {

class SignalsOverviewView;
class QuillmoorButton;
class QuillmoorStore;

class SignalsPane : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SignalsPane)

public:
    explicit SignalsPane(QuillmoorStore& store, QWidget* parent = nullptr);

    // Places the revenue overview between the heading and the cards (replacing any
    // placed before); the pane takes ownership.
    void setRevenueOverview(QWidget* overview);
    QWidget* revenueOverview() const { return m_revenue; }
    SignalsOverviewView* cards() const { return m_cards; }
    QuillmoorButton* manageButton() const { return m_manage; }

private:
    QuillmoorStore& m_store;
    QVBoxLayout* m_revenueSlot;
    QWidget* m_revenue = nullptr;
    SignalsOverviewView* m_cards;
    QuillmoorButton* m_manage;
};

}  // namespace quillmoor
