#pragma once

// What the notch shows while a drag is over it: the shelf tile and, while KDE Connect can
// send, its tile beside it, the one the drop would land on highlighted; with the shelf
// module off, the sending zone alone.

#include <QtWidgets/QWidget>

namespace quillmoor {

class AirDropDropZone;
class DropTargetTile;
class ModuleCenter;

class NotchDropTargets : public QWidget {
    Q_OBJECT

public:
    static constexpr int tileSpacing = 8;

    // `expanded`: drawn inside the opened panel rather than on the collapsed strip.
    NotchDropTargets(ModuleCenter& modules, bool expanded, QWidget* parent = nullptr);

    DropTargetTile* shelfTile() const { return m_shelf; }
    DropTargetTile* sendTile() const { return m_send; }
    AirDropDropZone* sendZone() const { return m_zone; }

    // Reads the module center again.
    void refresh();

private:
    ModuleCenter& m_modules;
    bool m_expanded;
    DropTargetTile* m_shelf;
    DropTargetTile* m_send;
    AirDropDropZone* m_zone;
};

}  // namespace quillmoor
