#pragma once

// The General page's own cards: "Open at login" and "Help" (the problem report).

#include <QtCore/QPointer>

#include "app/settings_pages/problem_report_sheet.h"
#include "app/ui/quillmoor_settings_group.h"

class QLabel;

namespace quillmoor {

class LoginItem;
class QuillmoorSwitch;
class SupportCenter;
class Workspace;

class LoginItemSettingsGroup : public QuillmoorSettingsGroup {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LoginItemSettingsGroup)

public:
    // In diagnostic mode the switch shows on, nothing is read and nothing changes.
    LoginItemSettingsGroup(LoginItem& item, bool diagnostic, QWidget* parent = nullptr);

    QuillmoorSwitch* toggle() const { return m_switch; }
    // The error line, shown while the last change failed.
    QLabel* errorLine() const { return m_error; }
    QWidget* approvalNotice() const { return m_approval; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void follow();

    LoginItem& m_item;
    bool m_diagnostic;
    QuillmoorSwitch* m_switch = nullptr;
    QWidget* m_approval = nullptr;
    QLabel* m_error = nullptr;
};

class HelpSettingsGroup : public QuillmoorSettingsGroup {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HelpSettingsGroup)

public:
    // In diagnostic mode the button does nothing and the sheet never shows.
    HelpSettingsGroup(SupportCenter& center, Workspace& workspace, bool diagnostic, QWidget* parent = nullptr);
    ~HelpSettingsGroup() override;

    // The report sheet while one is open.
    ProblemReportSheet* sheet() const { return m_sheet; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void presentDraft();

    SupportCenter& m_center;
    Workspace& m_workspace;
    bool m_diagnostic;
    QPointer<ProblemReportSheet> m_sheet;
};

}  // namespace quillmoor
