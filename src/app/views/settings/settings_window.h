#pragma once

// The settings window: 720 × 780 points (at least 720 × 700), titled "Quillmoor
// Settings", a sidebar of the eight pages, the selected page's title, subtitle and
// scrolling column of groups, and a footer with the status line, Done and, on Machines,
// Connect. Each page is an ordered table of rows; only the selected page is built, and
// switching pages builds the new one afresh. The window keeps no settings of its own
// except the Machines page's source choice, which waits for Connect.

#include <array>
#include <functional>
#include <optional>

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include "app/store/quillmoor_settings_page.h"

class QLabel;
class QListWidget;
class QMenuBar;
class QScrollArea;
class QVBoxLayout;

namespace quillmoor {

class QuillmoorButton;
class QuillmoorStore;

class SettingsWindow : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsWindow)

public:
    static constexpr int kWidth = 720;
    static constexpr int kHeight = 780;
    static constexpr int kMinimumHeight = 700;
    static constexpr int sidebarWidth = 190;
    static constexpr int footerHeight = 60;
    static constexpr int fadeHeight = 18;

    // Builds one row of a page for this window; a row without a factory shows nothing
    // (its owner has not placed it yet).
    using Factory = std::function<QWidget*(SettingsWindow& window)>;
    struct Row {
        QString name;
        Factory build;
    };

    // A window without a store: pages hold what is added to them, Connect does nothing.
    explicit SettingsWindow(QWidget* parent = nullptr);
    // The app's window: pending source values read from `store` now; `diagnostic` renders
    // without taking pointer input, consuming requests or applying anything.
    SettingsWindow(QuillmoorStore* store, QuillmoorSettingsPage initialPage, bool diagnostic,
                   QWidget* parent = nullptr);
    ~SettingsWindow() override;

    // Shows the application's menus in the window, so their key equivalents work while it
    // is active; `takeMenuBar` gives it back before the window goes.
    void setMenuBar(QMenuBar* bar);
    void takeMenuBar();

    // The rows of `page`, in order; the shown page is rebuilt at once.
    void setRows(QuillmoorSettingsPage page, QList<Row> rows);
    QStringList rowNames(QuillmoorSettingsPage page) const;
    // The widget a row built on the shown page; null when the row is elsewhere or empty.
    QWidget* row(const QString& name) const;

    // Places a ready-made group after `page`'s rows; it survives page switches.
    void addGroup(QuillmoorSettingsPage page, QWidget* group);
    // The groups on `page` in order: everything built for the shown page, else the
    // groups placed with addGroup.
    QList<QWidget*> groups(QuillmoorSettingsPage page) const;
    void showPage(QuillmoorSettingsPage page);
    // Centred in `available`; on a screen shorter than the window it gives up height down
    // to its minimum and keeps its top, with the title bar, on the screen.
    void placeOn(const QRect& available);
    QuillmoorSettingsPage page() const { return m_page; }

    QuillmoorStore* store() const { return m_store; }
    bool diagnostic() const { return m_diagnostic; }

    // The Machines page's pending source choice.
    const QString& pendingDestination() const { return m_destination; }
    void setPendingDestination(const QString& value);
    bool pendingDemoMode() const { return m_demoMode; }
    // Turning it off asks for the keyboard focus in the machine field.
    void setPendingDemoMode(bool on);
    bool pendingThisMac() const { return m_thisMac; }
    void setPendingThisMac(bool on);
    // Whether the pending values name a usable source.
    bool valid() const;
    // Applies the pending values to the store, restarts it and closes; nothing in
    // diagnostic mode.
    void connectSources();
    // Done: closes without applying anything.
    void done();
    // Closes the window (Done, a successful Connect, an action that leaves it).
    std::function<void()> onClose;

    // The Connections sheet: shown while this is set. Its view is built by
    // `connectionsSheet` (none until its owner places it).
    bool signalsSettingsVisible() const { return m_signalsSettingsVisible; }
    void setSignalsSettingsVisible(bool visible);
    Factory connectionsSheet;
    QWidget* sheet() const { return m_sheet; }

    // What the footer shows now.
    QString footerStatus() const;
    QuillmoorButton* doneButton() const { return m_done; }
    QuillmoorButton* connectButton() const { return m_connect; }

Q_SIGNALS:
    void closing(SettingsWindow* window);
    void pageChanged(QuillmoorSettingsPage page);
    // A pending value of the Machines page changed.
    void pendingChanged();
    // The machine field should take the keyboard focus.
    void hostFocusRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    QWidget* buildSidebar();
    QWidget* buildFooter();
    void buildPage();
    void refreshHeader();
    void refreshFooter();
    // What the app cannot keep now; none while everything is kept.
    std::optional<QString> storageLine() const;
    void consumeRequests();
    // The Connections sheet ended by any means: the flag clears and the sheet goes.
    void sheetEnded();

    QuillmoorStore* m_store = nullptr;
    bool m_diagnostic = false;
    QString m_destination;
    bool m_demoMode = false;
    bool m_thisMac = false;
    bool m_signalsSettingsVisible = false;

    QVBoxLayout* m_layout = nullptr;
    QMenuBar* m_menuBar = nullptr;
    QListWidget* m_list = nullptr;
    QLabel* m_curtainLine = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_fade = nullptr;
    QWidget* m_column = nullptr;
    QWidget* m_footerStatus = nullptr;
    QLabel* m_footerText = nullptr;
    QLabel* m_footerSymbol = nullptr;
    QuillmoorButton* m_done = nullptr;
    QuillmoorButton* m_connect = nullptr;
    QWidget* m_shield = nullptr;
    QPointer<QWidget> m_sheet;
    std::array<QList<Row>, kAllQuillmoorSettingsPages.size()> m_rows;
    std::array<QList<QPointer<QWidget>>, kAllQuillmoorSettingsPages.size()> m_placed;
    QList<QPair<QString, QPointer<QWidget>>> m_built;
    QuillmoorSettingsPage m_page = QuillmoorSettingsPage::machines;
    bool m_consumedOnShow = false;
};

}  // namespace quillmoor
