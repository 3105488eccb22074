#pragma once

// The card of a session that waits for the user, and what every inbox row shares:
// the agent's display name, the note of a row whose source is no longer live, the open
// and dismiss actions, one-line text, and one accessible element per row.

#include <functional>
#include <optional>

#include <QtCore/QLocale>
#include <QtWidgets/QWidget>

#include "app/ui/quillmoor_buttons.h"
#include "core/curtain/curtain.h"
#include "core/sessions/session_alert_modes.h"
#include "core/inbox/inbox.h"

class QLabel;
class QMenu;

namespace quillmoor {

class QuillmoorStore;

// What a row does beyond showing its item; the pane makes one from the store.
struct InboxRowActions {
    std::function<void(const QString& id)> clearThread;
    std::function<void(const QString& id)> openThread;
    std::function<SessionAlertMode(const QString& id)> alertMode;
    std::function<void(SessionAlertMode mode, const QString& id)> setAlertMode;

    static InboxRowActions fromStore(QuillmoorStore& store);

    // Opening always clears the session from the inbox first.
    void open(const QString& id) const;
    void dismiss(const QString& id) const;
    SessionAlertMode mode(const QString& id) const;
};

namespace InboxRowText {
// "Codex", "Claude", "OpenCode".
QString displayName(Agent agent);
// "Not watching · last seen 14:05" for a row whose source is not live.
std::optional<QString> watchNote(const InboxItem& item, const QLocale& locale = QLocale());
// The title, or the agent's tool name under the curtain.
QString shownTitle(const InboxItem& item, const Curtain& curtain);
// "Open in Claude".
QString openIn(Agent agent);
// "Opens this Claude session".
QString opensHint(Agent agent);
// The spoken detail: the detail at curtain level none, "Hidden" under the curtain.
QString spokenDetail(const InboxItem& item, const Curtain& curtain);
}  // namespace InboxRowText

// One line of text cut with an ellipsis at the end when it does not fit.
class ElidedText : public QWidget {
    Q_OBJECT

public:
    ElidedText(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);
    const QString& text() const { return m_text; }
    void setText(const QString& text);
    void setAlignment(Qt::Alignment alignment) { m_alignment = alignment; }
    // Digits in cells of equal width, so counts and ages do not shift as they change.
    void setTabularDigits(bool tabular);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QColor m_color;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool m_tabular = false;
};

// Makes `widget` one screen-reader element: a button read as `name` with `description`
// as its hint, and, when `dismiss` is given, a named action "Dismiss" that runs it.
void makeInboxRowAccessible(QWidget* widget, const QString& name, const QString& description,
                            std::function<void()> dismiss);
// The "Dismiss" action of such a widget, for tests: false when it has none.
bool triggerDismissAction(QWidget* widget);

class AttentionCard : public QuillmoorCardButton {
    Q_OBJECT

public:
    static constexpr int padding = 12;
    static constexpr double markSize = 28;

    AttentionCard(const InboxItem& item, double now, InboxRowActions actions, const Curtain& curtain,
                  QWidget* parent = nullptr);

    const InboxItem& item() const { return m_item; }
    // "Open in Claude · billing-api · 2 of 5 tasks · main", or the watch note's form.
    static QString meta(const InboxItem& item, double now, const Curtain& curtain, const QLocale& locale);
    // The accessibility label: "title, needs you. detail" and the watch note.
    static QString spoken(const InboxItem& item, const Curtain& curtain, const QLocale& locale);
    // The context menu: open, dismiss, then the alert modes.
    QMenu* makeMenu(QWidget* parent);

    QString detailText() const;
    bool detailHidden() const { return m_detailBar != nullptr; }
    QString metaText() const;
    QString shownTitle() const;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    InboxItem m_item;
    InboxRowActions m_actions;
    ElidedText* m_title;
    QLabel* m_detail = nullptr;
    QWidget* m_detailBar = nullptr;
    ElidedText* m_meta;
};

}  // namespace quillmoor
