#pragma once

// The Connections page, shown as a window-modal sheet on the settings window: RevenueCat
// v2 keys, the Mixpanel service account (username, secret, region) and its projects.
// Edits are copies until Save, Connect or Reconnect; Disconnect and Remove keys act at
// once. Secrets typed here are never read back and are cleared when the page closes.

#include <functional>

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtWidgets/QDialog>

#include "core/signals/signals_configuration.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class QWidget;

namespace quillmoor {

class SignalsMonitor;
class QuillmoorButton;
class QuillmoorStore;
class RevenueCatMonitor;

class SignalsSettingsView : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SignalsSettingsView)

public:
    struct Options {
        SignalsMonitor* monitor = nullptr;  // required
        RevenueCatMonitor* revenue = nullptr;   // no RevenueCat group when empty
        bool diagnostic = false;                // self-check renders: nothing acts
        bool fixtureHasCredentials = false;     // the saved-credential flag in self-checks
    };

    explicit SignalsSettingsView(Options options, QWidget* parent = nullptr);
    ~SignalsSettingsView() override;

    // Presents the page as a window-modal sheet on `window` for the store's monitors.
    static SignalsSettingsView* present(QuillmoorStore& store, QWidget* window);

    // The Save, Connect and Reconnect actions.
    void save(bool connecting);
    void removeCredential();
    void removeRevenueKeys();

    bool working() const { return m_working; }
    QString error() const;

    // Self-check renders: shows `configuration` with a row per project, the error line
    // (none when empty) and the working state; inert in normal use.
    void setDiagnosticState(const SignalsConfiguration& configuration, const QString& error, bool working);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void reject() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* buildRevenueGroup();
    QWidget* buildMixpanelGroup();
    QWidget* buildProjectsGroup();
    void addRow(const QString& name, const QString& projectID);
    void removeRow(QWidget* row);
    void updateRowsState();
    void refreshState();
    void setWorking(bool working);
    void setError(const QString& message);
    void clearSecrets();
    void finish();

    Options m_options;
    SignalsConfiguration m_configuration;
    QList<QWidget*> m_rows;
    bool m_working = false;
    // The page's operations finish on the main thread; one that ends after the page is
    // gone finds this cleared.
    std::shared_ptr<bool> m_alive;

    QWidget* m_scroll = nullptr;
    QLineEdit* m_revenueKeys = nullptr;
    QWidget* m_keysRow = nullptr;
    QLabel* m_keysSaved = nullptr;
    QLabel* m_keyProjects = nullptr;
    QLineEdit* m_username = nullptr;
    QLineEdit* m_secret = nullptr;
    QComboBox* m_region = nullptr;
    QWidget* m_connectBlock = nullptr;
    QuillmoorButton* m_connect = nullptr;
    QWidget* m_credentialRow = nullptr;
    QLabel* m_credentialSaved = nullptr;
    QWidget* m_projectHeader = nullptr;
    QLabel* m_noProjects = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    QuillmoorButton* m_addProject = nullptr;
    QLabel* m_error = nullptr;
    QLabel* m_status = nullptr;
    QWidget* m_activity = nullptr;
    QuillmoorButton* m_cancel = nullptr;
    QuillmoorButton* m_save = nullptr;
};

}  // namespace quillmoor
