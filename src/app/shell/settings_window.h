#pragma once

// The settings window's frame: 720 × 640 points, titled "Quillmoor Settings". The pages
// arrive with the settings themselves; the frame already tells its owner when it closes.

#include <QtWidgets/QWidget>

class QMenuBar;
class QVBoxLayout;

namespace quillmoor {

class SettingsWindow : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsWindow)

public:
    static constexpr int kWidth = 720;
    static constexpr int kHeight = 640;

    explicit SettingsWindow(QWidget* parent = nullptr);

    // Shows the application's menus in the window, so their key equivalents work while it
    // is active; `takeMenuBar` gives it back before the window goes.
    void setMenuBar(QMenuBar* bar);
    void takeMenuBar();

Q_SIGNALS:
    void closing(SettingsWindow* window);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QVBoxLayout* m_layout = nullptr;
    QMenuBar* m_menuBar = nullptr;
};

}  // namespace quillmoor
