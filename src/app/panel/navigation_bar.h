#pragma once

// The bar at the foot of the open panel: the main modules as tabs with small badges, the
// "More" menu with every other module, search, "All functions" and the actions, and two
// icon buttons, search and settings. It keeps nothing but the tab under the pointer;
// what it shows is read from the store, and every press goes to the store's navigation.

#include <optional>

#include <QtCore/QHash>
#include <QtWidgets/QWidget>

#include "app/ui/module_dock_button.h"
#include "core/modules/quillmoor_modules.h"

class QHBoxLayout;
class QMenu;
class QToolButton;

namespace quillmoor {

class NavigationActions;
class QuillmoorButton;
class QuillmoorStore;

class NavigationBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int spacing = 4;
    static constexpr int innerPadding = 12;
    static constexpr int outerPadding = 8;

    explicit NavigationBar(QuillmoorStore& store, QWidget* parent = nullptr);

    // The module marked selected: none while the catalogue, a page or the palette shows.
    static std::optional<QuillmoorModuleID> selectedModule(QuillmoorStore& store);
    // The badges of this moment: the inbox while a session needs the user, the focus
    // module while a clock runs or a completion waits.
    static QHash<QuillmoorModuleID, ModuleDockBadge> badges(QuillmoorStore& store);

    const QList<ModuleDockButton*>& tabs() const { return m_tabs; }
    QToolButton* moreButton() const { return m_more; }
    QMenu* moreMenu() const { return m_menu; }
    NavigationActions* actionsMenu() const { return m_actions; }
    QuillmoorButton* searchButton() const { return m_search; }
    QuillmoorButton* settingsButton() const { return m_settings; }
    ModuleDockHover& hover() { return m_hover; }

    // Reads the store again; the tabs and the More menu are rebuilt only when what they
    // show changed.
    void refresh();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Model {
        QList<QuillmoorModuleID> tabs;
        QList<QuillmoorModuleID> more;
        QList<bool> moreEnabled;
        std::optional<QuillmoorModuleID> selected;
        QHash<QuillmoorModuleID, ModuleDockBadge> badges;
        bool operator==(const Model&) const = default;
    };
    Model model() const;
    void rebuildTabs(const Model& model);
    void rebuildMenu(const Model& model);

    QuillmoorStore& m_store;
    ModuleDockHover m_hover;
    QHBoxLayout* m_tabsLayout;
    QList<ModuleDockButton*> m_tabs;
    QToolButton* m_more;
    QMenu* m_menu;
    NavigationActions* m_actions;
    QuillmoorButton* m_search;
    QuillmoorButton* m_settings;
    std::optional<Model> m_model;
    bool m_menuStale = false;
};

}  // namespace quillmoor
