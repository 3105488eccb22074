#pragma once

// The settings window: 720 × 640 points, titled "Quillmoor Settings", a sidebar of the
// eight pages and the selected page's title, subtitle and scrolling column of groups.
// Groups come from the subsystems that own the settings; the window keeps none itself.

#include <array>

#include <QtWidgets/QWidget>

#include "app/store/quillmoor_settings_page.h"

class QLabel;
class QListWidget;
class QMenuBar;
class QStackedWidget;
class QVBoxLayout;

namespace quillmoor {

class SettingsWindow : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsWindow)

public:
    static constexpr int kWidth = 720;
    static constexpr int kHeight = 640;
    static constexpr int sidebarWidth = 190;

    explicit SettingsWindow(QWidget* parent = nullptr);

    // Shows the application's menus in the window, so their key equivalents work while it
    // is active; `takeMenuBar` gives it back before the window goes.
    void setMenuBar(QMenuBar* bar);
    void takeMenuBar();

    // Appends `group` to `page`'s column; groups show in the order they were added.
    void addGroup(QuillmoorSettingsPage page, QWidget* group);
    // The groups of `page`, in order.
    QList<QWidget*> groups(QuillmoorSettingsPage page) const;
    void showPage(QuillmoorSettingsPage page);
    QuillmoorSettingsPage page() const { return m_page; }

Q_SIGNALS:
    void closing(SettingsWindow* window);
    void pageChanged(QuillmoorSettingsPage page);

protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildSidebar();

    QVBoxLayout* m_layout = nullptr;
    QMenuBar* m_menuBar = nullptr;
    QListWidget* m_list = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QStackedWidget* m_pages = nullptr;
    std::array<QVBoxLayout*, kAllQuillmoorSettingsPages.size()> m_columns{};
    QuillmoorSettingsPage m_page = QuillmoorSettingsPage::machines;
};

}  // namespace quillmoor
