#pragma once

// The "Updates" card: the running version with "Check for Updates…", the last failed
// update or when the last check was, and the three update switches. It keeps no state:
// every control reads and writes the update controller. A diagnostic card shows fixed
// sample content and never touches the controller.

#include <QtWidgets/QWidget>

class QLabel;

namespace quillmoor {

class QuillmoorButton;
class QuillmoorSwitch;
class UpdateController;

class UpdatesSettingsGroup : public QWidget {
    Q_OBJECT

public:
    UpdatesSettingsGroup(UpdateController& controller, bool diagnostic = false, QWidget* parent = nullptr);

    // The card titled "Updates" around this content.
    static QWidget* card(UpdateController& controller, bool diagnostic = false);

    QLabel* versionLabel() const { return m_version; }
    QuillmoorButton* checkButton() const { return m_check; }
    // The failure notice or "Last checked …"; none when neither applies.
    QWidget* status() const { return m_status; }
    QuillmoorSwitch* checksSwitch() const { return m_checks; }
    QuillmoorSwitch* downloadsSwitch() const { return m_downloads; }
    QuillmoorSwitch* betaSwitch() const { return m_beta; }

    // "Quillmoor asks <host> once a day whether a new version is out. …"
    static QString explanation(const QString& host);

private:
    void rebuild();

    UpdateController& m_controller;
    bool m_diagnostic;
    QLabel* m_version = nullptr;
    QuillmoorButton* m_check = nullptr;
    QWidget* m_status = nullptr;
    QuillmoorSwitch* m_checks = nullptr;
    QuillmoorSwitch* m_downloads = nullptr;
    QuillmoorSwitch* m_beta = nullptr;
};

}  // namespace quillmoor
