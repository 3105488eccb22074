#pragma once

// The welcome's last card: open at login, a global shortcut that opens the panel, and
// what the app reads and keeps. Windows cannot be hidden from captures on X11, so the
// card never claims it.

#include <QtWidgets/QWidget>

class QLabel;

namespace quillmoor {

class ModuleRow;
class QuillmoorStore;
class WelcomeFlow;
class WelcomeHeader;

class WelcomeAlwaysCard : public QWidget {
    Q_OBJECT

public:
    WelcomeAlwaysCard(QuillmoorStore& store, WelcomeFlow& flow, QWidget* parent = nullptr);

    ModuleRow* loginRow() const { return m_loginRow; }
    ModuleRow* shortcutRow() const { return m_shortcutRow; }

private:
    void rebuild();

    QuillmoorStore& m_store;
    WelcomeFlow& m_flow;
    ModuleRow* m_loginRow = nullptr;
    ModuleRow* m_shortcutRow = nullptr;
};

}  // namespace quillmoor
