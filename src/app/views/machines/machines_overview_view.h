#pragma once

// The machine list under "Your devices": every machine the machines monitor knows as one
// tile, the current SSH source first, then this computer, online, offline. A machine
// with an SSH destination is a button that makes it the source; the others only show
// their state. Rebuilt when the order, the destination, demo mode or the curtain change;
// a new reading replaces only the tiles it changed. Only the tiles near the enclosing
// scroll area's view are built, so a tailnet of thousands costs the GUI thread little.

#include <optional>

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QWidget>

#include "app/ui/curtain_views.h"
#include "core/machines/listed_machine.h"

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace quillmoor {

class QuillmoorStore;

// The trailing mark of a tile.
enum class MachineTileMark : quint8 { checkmark, chevron, onlineDot, offlineDot };

class MachineTile : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MachineTile)

public:
    static constexpr int minimumHeight = 42;

    MachineTile(const ListedMachine& machine, bool selected, bool curtained, QWidget* parent = nullptr);

    const ListedMachine& machine() const { return m_machine; }
    bool selected() const { return m_selected; }
    MachineTileMark mark() const { return m_mark; }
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
    static int rank(const ListedMachine& machine, const QString& destination);
    // The machines by rank; equal ranks keep their delivered order.
    static QList<ListedMachine> ranked(const QList<ListedMachine>& machines, const QString& destination);
    // The tile's second line: "This computer · CPU 12% · memory 40%", "Offline · reachability only"…
    static QString summary(const ListedMachine& machine);
    static QString icon(const ListedMachine& machine);

private:
    ListedMachine m_machine;
    bool m_selected;
    MachineTileMark m_mark;
    QString m_icon;
    QString m_summary;
    QLabel* m_name = nullptr;
    QLabel* m_detail = nullptr;
    CurtainBar* m_bar = nullptr;
};

class MachinesOverviewView : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MachinesOverviewView)

public:
    explicit MachinesOverviewView(QuillmoorStore& store, QWidget* parent = nullptr);

    // The tiles built, in the order shown: those in and near the view.
    QList<MachineTile*> tiles() const;
    // Every machine listed, built or not, in the order shown.
    const QList<ListedMachine>& machines() const { return m_ranked; }
    // The button around a selectable tile; none for a tile that only shows state.
    static QAbstractButton* buttonOf(MachineTile* tile);

    void refresh();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Shown {
        QList<ListedMachine> machines;
        QString destination;
        bool demoMode = false;
        bool curtained = false;
        bool operator==(const Shown&) const = default;
    };

    QWidget* build(const Shown& shown);
    // One machine's tile in its slot: the button around it, or a plain holder.
    QWidget* buildSlot(const ListedMachine& machine, const Shown& shown);
    // Replaces the built tiles whose machine changed; false when the order changed.
    bool replaceChanged(const Shown& shown, const QList<ListedMachine>& ranked);
    // Builds the slots from a view's height above what is shown to one below it, and sizes
    // the spaces that stand in for the rest.
    void buildNearView();
    void dropSlots();
    void watchScroll();
    int slotHeight(const ListedMachine& machine) const;

    QuillmoorStore& m_store;
    QVBoxLayout* m_holder;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_list = nullptr;
    QWidget* m_above = nullptr;
    QWidget* m_rest = nullptr;
    std::optional<Shown> m_shown;
    PaneCurtain m_curtain{this, CurtainPane::machines};
    QList<ListedMachine> m_ranked;
    QList<QWidget*> m_slots;  // the built slots, m_ranked's from m_first on in order
    qsizetype m_first = 0;
    int m_buttonHeight = 0;
    int m_plainHeight = 0;
    QPointer<QAbstractScrollArea> m_scroll;
};

}  // namespace quillmoor
