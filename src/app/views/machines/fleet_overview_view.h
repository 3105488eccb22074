#pragma once

// The machine list under "Your devices": every machine the fleet monitor knows as one
// tile, the current SSH source first, then this computer, online, offline. A machine
// with an SSH destination is a button that makes it the source; the others only show
// their state. Rebuilt when the list, the destination, demo mode or the curtain change.

#include <optional>

#include <QtCore/QList>
#include <QtWidgets/QWidget>

#include "core/fleet/fleet_machine.h"

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace quillmoor {

class CurtainBar;
class QuillmoorStore;

// The trailing mark of a tile.
enum class FleetTileMark : quint8 { checkmark, chevron, onlineDot, offlineDot };

class FleetMachineTile : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FleetMachineTile)

public:
    static constexpr int minimumHeight = 42;

    FleetMachineTile(const FleetMachine& machine, bool selected, bool curtained, QWidget* parent = nullptr);

    const FleetMachine& machine() const { return m_machine; }
    bool selected() const { return m_selected; }
    FleetTileMark mark() const { return m_mark; }
    QString iconSymbol() const { return m_icon; }
    // Empty under the curtain.
    QString nameText() const;
    QString summaryText() const { return m_summary; }
    // Empty when there is none or the curtain hides it.
    QString detailText() const;
    bool showsSourceWord() const { return m_selected; }
    CurtainBar* curtainBar() const { return m_bar; }
    // What a screen reader reads for the whole tile.
    QString spokenText() const;

    // 0 the current source, 1 this computer, 2 online, 3 offline.
    static int rank(const FleetMachine& machine, const QString& destination);
    // The machines by rank; equal ranks keep their delivered order.
    static QList<FleetMachine> ranked(const QList<FleetMachine>& machines, const QString& destination);
    // The tile's second line: "This Mac · CPU 12% · memory 40%", "Offline · reachability only"…
    static QString summary(const FleetMachine& machine);
    static QString icon(const FleetMachine& machine);

private:
    FleetMachine m_machine;
    bool m_selected;
    FleetTileMark m_mark;
    QString m_icon;
    QString m_summary;
    QLabel* m_name = nullptr;
    QLabel* m_detail = nullptr;
    CurtainBar* m_bar = nullptr;
};

class FleetOverviewView : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FleetOverviewView)

public:
    explicit FleetOverviewView(QuillmoorStore& store, QWidget* parent = nullptr);

    // The tiles in the order shown.
    QList<FleetMachineTile*> tiles() const;
    // The button around a selectable tile; none for a tile that only shows state.
    static QAbstractButton* buttonOf(FleetMachineTile* tile);

    void refresh();

private:
    struct Shown {
        QList<FleetMachine> machines;
        QString destination;
        bool demoMode = false;
        bool curtained = false;
        bool operator==(const Shown&) const = default;
    };

    QWidget* build(const Shown& shown);

    QuillmoorStore& m_store;
    QVBoxLayout* m_holder;
    QWidget* m_content = nullptr;
    std::optional<Shown> m_shown;
};

}  // namespace quillmoor
