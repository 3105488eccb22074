#pragma once

// The "Actions" submenu at the end of the navigation bar's More menu: one-press commands
// without a tab of their own, from leaving demo mode to moving the selected module
// within the navigation order. It holds no state; every entry calls the store, the
// module center or one of its controllers, and the menu is rebuilt from them.

#include <QtWidgets/QMenu>

namespace quillmoor {

class QuillmoorStore;

class NavigationActions : public QMenu {
    Q_OBJECT

public:
    explicit NavigationActions(QuillmoorStore& store, QWidget* parent = nullptr);

    // Reads the store again and lays the entries out afresh.
    void rebuild();

    // The section headings in menu order, and the entries under one of them.
    QStringList sections() const;
    QList<QAction*> entries(const QString& section) const;

    // Moves the selected module by `step` within the navigation order.
    static void moveSelected(QuillmoorStore& store, int step);

private:
    QuillmoorStore& m_store;
};

}  // namespace quillmoor
