#pragma once

// The revenue block of the Signals page: "Products" with the summed MRR, then the
// connect button (no keys), one collapsible row per RevenueCat project (with dividers
// between them and the problem under them), or the loading line. It follows the store's
// RevenueCat monitor and never changes it; the connect button asks for Connections.

#include <QtCore/QHash>
#include <QtWidgets/QWidget>

class QLabel;
class QVBoxLayout;

namespace quillmoor {

class QuillmoorStore;
class RevenueCatMonitor;

class RevenueOverviewView : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RevenueOverviewView)

public:
    explicit RevenueOverviewView(QuillmoorStore& store, QWidget* parent = nullptr);
    // Without a store (renders): the connect button only calls `connectRequested`.
    explicit RevenueOverviewView(RevenueCatMonitor& monitor, QWidget* parent = nullptr);

    // The header's total ("MRR $1,500"), empty when there is none.
    QString totalText() const;

Q_SIGNALS:
    void connectRequested();

private:
    void rebuild();

    QuillmoorStore* m_store = nullptr;
    RevenueCatMonitor& m_monitor;
    QLabel* m_total = nullptr;
    QVBoxLayout* m_body = nullptr;
    // Which rows are open, by project id, while the project stays listed.
    QHash<QString, bool> m_expanded;
};

}  // namespace quillmoor
