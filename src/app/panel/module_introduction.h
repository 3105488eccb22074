#pragma once

// The card that stands in for a module's pane while the module is selected but turned
// off: the module's name marked "Off", what it does, and one button to the settings
// page where modules are turned on.

#include <functional>

#include <QtWidgets/QWidget>

#include "core/modules/quillmoor_modules.h"

class QLabel;

namespace quillmoor {

class PaneHeader;
class QuillmoorButton;

class ModuleIntroduction : public QWidget {
    Q_OBJECT

public:
    static constexpr int spacing = 16;

    ModuleIntroduction(QuillmoorModuleID module, std::function<void()> openSettings, QWidget* parent = nullptr);

    QuillmoorModuleID module() const { return m_module; }
    PaneHeader* header() const { return m_header; }
    QLabel* summary() const { return m_summary; }
    QLabel* hint() const { return m_hint; }
    QuillmoorButton* settingsButton() const { return m_button; }

private:
    QuillmoorModuleID m_module;
    PaneHeader* m_header;
    QLabel* m_summary;
    QLabel* m_hint;
    QuillmoorButton* m_button;
};

}  // namespace quillmoor
