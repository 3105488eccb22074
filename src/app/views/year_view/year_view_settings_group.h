#pragma once

// The "Perspective" group of the feature settings: whether life data is set, the sheet
// that sets or edits it, and clearing it. The page shows the group while the module is
// on or life data is saved.

#include <QtCore/QPointer>

#include "app/ui/quillmoor_settings_group.h"

namespace quillmoor {

class ModuleCenter;
class YearViewLifeEditor;

class YearViewSettingsGroup : public QuillmoorSettingsGroup {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YearViewSettingsGroup)

public:
    explicit YearViewSettingsGroup(ModuleCenter& modules, QWidget* parent = nullptr);

    // Whether the feature page lists the group.
    static bool shows(const ModuleCenter& modules);

    // Every text shown, in order, for checks.
    QStringList texts() const;
    // The open sheet, if any.
    YearViewLifeEditor* editor() const;

protected:
    bool event(QEvent* event) override;

private:
    void syncListed();
    void rebuild();
    void openEditor();

    ModuleCenter& m_modules;
    QPointer<YearViewLifeEditor> m_editor;
};

}  // namespace quillmoor
