#pragma once

// The Clipboard module's pane: the copied texts, pinned first, with search, pause and
// clear. A click puts an item back on the clipboard and, where keys can be posted,
// pastes it into the window the user was in before opening the panel; a risky paste
// into a terminal waits for confirmation first. The pane keeps only its search text.

#include <functional>
#include <optional>

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include "app/ui/curtain_views.h"
#include "app/ui/pane_chrome.h"
#include "core/clipboard/clipboard_history.h"

class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace quillmoor {

class ClipboardMonitor;
class ClipboardRow;
class ModuleEmptyState;
class PasteConfirmation;
class QuillmoorButton;
class QuillmoorTextButton;

class ClipboardPane : public QWidget {
    Q_OBJECT

public:
    // `onUse` runs right before an item is used (the panel closes); `clock` gives the
    // time the rows' copy times are worked out against.
    ClipboardPane(ClipboardMonitor& clipboard, std::function<void()> onUse, std::function<double()> clock = {},
                  QWidget* parent = nullptr);

    // The header's detail line.
    static QString status(const ClipboardHistory& history, bool paused, bool canPaste);
    // The empty state's message for the committed query.
    static QString emptyMessage(const QString& committedQuery);
    // "Paste" where keys can be posted, else "Copy".
    static QString useTitle(bool canPaste);

    PaneHeader* header() const { return m_header; }
    QLineEdit* searchField() const { return m_search; }
    QuillmoorButton* pauseButton() const { return m_pause; }
    QuillmoorTextButton* clearButton() const { return m_clear; }
    // The list's parts as shown now; none when absent.
    ModuleEmptyState* emptyState() const { return m_empty; }
    PasteConfirmation* confirmation() const { return m_confirmation; }
    QList<ClipboardRow*> rows() const;
    // The section captions shown, in order.
    QStringList sections() const;

    // Re-reads the monitor and the curtain. Edits of the search field are read together
    // at the next turn of the event loop.
    void refresh();
    // Uses an item as a click does: asks for confirmation or closes the panel and uses it.
    void use(const ClipboardItem& item);
    // The search behind the list: how many items the last change of the query looked into.
    const ClipboardSearch& search() const { return m_finder; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // One section caption or one row of the list, built when it comes near the view.
    struct ListEntry {
        qsizetype item = -1;  // into m_shown; -1 for a section
        QString caption;
        qint64 count = 0;
        int above = 0;
    };

    void submit();
    // Whether `results` would show as `shown` does: the same items in the same places.
    static bool sameItems(const QList<ClipboardItem>& results, const QList<ClipboardItem>& shown);
    void rebuildList(const QList<ClipboardItem>& results, const QString& committed, const QString& useTitle);
    void scheduleRefresh();
    double now() const;
    // Builds the entries down to a view's height below what is shown, and sizes the
    // space that stands in for the rest.
    void buildNearView();
    void buildEntry(const ListEntry& entry);
    int entryHeight(const ListEntry& entry) const;

    ClipboardMonitor& m_clipboard;
    std::function<void()> m_onUse;
    std::function<double()> m_clock;

    PaneHeader* m_header = nullptr;
    QuillmoorButton* m_pause = nullptr;
    QuillmoorTextButton* m_clear = nullptr;
    QWidget* m_listArea = nullptr;
    QLineEdit* m_search = nullptr;
    QWidget* m_confirmationArea = nullptr;
    QVBoxLayout* m_confirmationLayout = nullptr;
    PasteConfirmation* m_confirmation = nullptr;
    QWidget* m_resultsArea = nullptr;
    QVBoxLayout* m_resultsLayout = nullptr;
    ModuleEmptyState* m_empty = nullptr;
    QWidget* m_frame = nullptr;
    QWidget* m_listContent = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    QList<QPointer<QWidget>> m_built;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_rest = nullptr;
    ClipboardSearch m_finder;
    QList<ClipboardItem> m_shown;
    QList<ListEntry> m_entries;
    qsizetype m_nextEntry = 0;
    int m_builtHeight = 0;
    int m_sectionHeight = 0;
    QString m_rowTitle;
    double m_rowsAt = 0;
    QPointer<QWidget> m_lastRow;
    bool m_refreshQueued = false;
    bool m_searchEdited = false;  // since the last refresh
    PaneCurtain m_curtain{this, CurtainPane::clipboard};
};

}  // namespace quillmoor
