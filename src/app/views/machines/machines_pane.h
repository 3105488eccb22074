#pragma once

// The machines page: which source the sessions are read from, how loaded it is (CPU,
// memory, tokens, temperature; each opens its metric page), the refresh of machines and
// signals, Signals, disk clean-up on this computer, and the machine list. It owns no
// state and starts nothing; it redraws from the store and the curtain.

#include <functional>
#include <optional>

#include <QtWidgets/QWidget>

#include "app/ui/curtain_views.h"
#include "core/sources/snapshot.h"
#include "core/inbox/weekly_recap.h"

class QVBoxLayout;

namespace quillmoor {

class MachinesOverviewView;
class QuillmoorButton;
class QuillmoorStore;

class MachinesPane : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MachinesPane)

public:
    // The refresh button's three calls, in this order.
    struct RefreshSteps {
        std::function<void()> machines;
        std::function<void()> mixpanel;
        std::function<void()> revenue;

        static RefreshSteps of(QuillmoorStore& store);
    };

    // One reading row.
    struct Reading {
        QuillmoorMetric metric;
        QString symbol;
        QString label;
        QString value;
        QString detail;  // the row's tooltip
        bool operator==(const Reading&) const = default;
    };

    explicit MachinesPane(QuillmoorStore& store, QWidget* parent = nullptr);
    MachinesPane(QuillmoorStore& store, RefreshSteps steps, QWidget* parent = nullptr);

    // The four rows of a snapshot: CPU, memory, tokens, temperature.
    static QList<Reading> readings(const Snapshot& snapshot);
    // The source line: the snapshot's host name, else the destination, else "No source selected".
    static QString sourceName(const std::optional<Snapshot>& snapshot, const QString& destination);

    QuillmoorButton* refreshButton() const { return m_refresh; }
    QWidget* content() const { return m_content; }
    MachinesOverviewView* overview() const { return m_overview; }

    void refresh();

private:
    struct Shown {
        std::optional<Snapshot> snapshot;
        std::optional<QString> error;
        QString destination;
        bool curtained = false;
        bool operator==(const Shown&) const = default;
    };

    QWidget* build(const Shown& shown);

    QuillmoorStore& m_store;
    RefreshSteps m_steps;
    QVBoxLayout* m_holder;
    QWidget* m_content = nullptr;
    PaneCurtain m_curtain{this, CurtainPane::machines};
    QuillmoorButton* m_refresh = nullptr;
    MachinesOverviewView* m_overview = nullptr;
    std::optional<Shown> m_shown;
};

}  // namespace quillmoor
