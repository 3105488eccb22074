#pragma once

// The modules as a keyboard-driven source list: one row per module with a check mark on
// the open one, "Off" on a switched-off one and a small mark when it has a badge.
// Clicking a row, or Return, keypad Enter or Space on the selected row, opens that
// module; a context menu moves a module up or down. The owner hands in each new state
// with setContent(); only a change of the module order reloads the rows.

#include <functional>
#include <optional>

#include <QtCore/QAbstractListModel>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QListView>

#include "app/ui/module_dock_button.h"
#include "app/ui/spoken_control.h"

class QMenu;

namespace quillmoor {

// The list's rows: one per module, titled for screen readers that read the items.
class ModuleListModel : public QAbstractListModel {
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    const QList<QuillmoorModuleID>& modules() const { return m_modules; }
    // Replaces every row.
    void reset(const QList<QuillmoorModuleID>& modules);
    // The spoken state of a row ("Selected, Off"), for screen readers that read the
    // list's items rather than its row buttons; Qt 6.4 items have no value, so it is
    // their description.
    std::function<QString(int row)> describe;
    void descriptionsChanged();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<QuillmoorModuleID> m_modules;
};

// The list itself: Return, keypad Enter and Space open the selected row unless Ctrl,
// Alt or Meta is held (Shift is allowed); every other key is the list's.
class NavigationTable : public QListView {
    Q_OBJECT

public:
    static constexpr int rowHeight = 24;

    explicit NavigationTable(QWidget* parent = nullptr);

    std::function<void(int row)> activate;
    std::function<void(int row, int delta)> move;

    int selectedRow() const;
    void selectRow(int row);
    // The menu for a right click at `pos` (viewport coordinates), selecting the row
    // there; none below the last row.
    QMenu* menuAt(const QPoint& pos);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
};

// A row: the marker, the title with its suffix, drawn on a rounded fill when selected.
// It never takes focus; the list keeps it.
class ModuleSourceRow : public QAbstractButton, public SpokenControl {
    Q_OBJECT

public:
    static constexpr double markerSize = 14;
    static constexpr double cornerRadius = 10;

    explicit ModuleSourceRow(QWidget* parent = nullptr);

    int row() const { return m_row; }
    bool isSelected() const { return m_selected; }
    const QString& spokenText() const { return m_value; }

    void configure(int row, const QString& title, const QString& moduleTitle, bool selected, const QString& value);

    QAccessible::Role spokenRole() const override { return QAccessible::Button; }
    QString spokenValue() const override { return m_value; }
    void addSpokenState(QAccessible::State& state) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_row = -1;
    bool m_selected = false;
    QString m_value;
};

class ModuleSourceList : public QWidget {
    Q_OBJECT

public:
    struct Content {
        QList<QuillmoorModuleID> modules;
        std::optional<QuillmoorModuleID> selected;
        QSet<QuillmoorModuleID> enabled;
        int waitingCount = 0;
        QHash<QuillmoorModuleID, ModuleDockBadge> badges;

        // "Needs you · 3" for the inbox with sessions waiting, else the badge's text.
        std::optional<QString> badgeText(QuillmoorModuleID module) const;
        // The title with " · Off" and the badge mark.
        QString rowTitle(QuillmoorModuleID module) const;
        // "Selected", "Off" and the badge text, those that apply, joined with ", ".
        QString rowValue(QuillmoorModuleID module) const;
    };
    using Activate = std::function<void(QuillmoorModuleID)>;
    using Move = std::function<void(QuillmoorModuleID, int delta)>;

    ModuleSourceList(const Content& content, Activate activate, Move move, QWidget* parent = nullptr);

    const Content& content() const { return m_content; }
    void setContent(const Content& content);
    NavigationTable* table() const { return m_table; }
    // The row widget of `row`, or none.
    ModuleSourceRow* rowButton(int row) const;
    // How many times the rows were rebuilt.
    int reloads() const { return m_reloads; }

private:
    void reload(const QList<QuillmoorModuleID>& previous);
    void configureRows();
    void press(int row);

    Content m_content;
    Activate m_activate;
    Move m_move;
    QList<QuillmoorModuleID> m_previous;
    NavigationTable* m_table;
    ModuleListModel* m_model;
    int m_reloads = 0;
};

}  // namespace quillmoor
