#pragma once

// The rows below the needs-you cards: a finished row for a session that failed, finished
// or stopped (hovering swaps its age for a dismiss cross), and the smaller working row
// of a running session. Both open the session when clicked and dim when their source is
// no longer live or the session is muted.

#include <QtWidgets/QWidget>

#include "app/views/inbox/attention_card.h"

class QLabel;

namespace quillmoor {

class QuillmoorButton;

// The opacity of a row: 0.6 for a source that is not live or a muted session.
double inboxRowOpacity(const InboxItem& item, SessionAlertMode mode);

class FinishedRow : public QWidget {
    Q_OBJECT

public:
    static constexpr double markSize = 24;
    static constexpr int minimumHeight = 44;

    FinishedRow(const InboxItem& item, double now, InboxRowActions actions, const Curtain& curtain,
                QWidget* parent = nullptr);

    const InboxItem& item() const { return m_item; }
    // "title, failed. last line".
    static QString spoken(const InboxItem& item, const Curtain& curtain, const QLocale& locale = QLocale());
    QMenu* makeMenu(QWidget* parent);

    QWidget* rowButton() const { return m_row; }
    QuillmoorButton* dismissButton() const { return m_dismiss; }
    // Whether the cross is drawn: while hovered or focused.
    bool crossShown() const;
    QWidget* ageLabel() const { return m_age; }
    QWidget* failureMark() const { return m_failure; }
    double opacity() const { return m_opacity; }
    bool hovered() const { return m_hovered; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setHovered(bool hovered);
    void refreshCross();

    InboxItem m_item;
    InboxRowActions m_actions;
    double m_opacity;
    bool m_hovered = false;
    QWidget* m_row;
    ElidedText* m_age;
    QWidget* m_failure = nullptr;
    QuillmoorButton* m_dismiss;
};

class WorkingRow : public QWidget {
    Q_OBJECT

public:
    static constexpr double markSize = 18;
    static constexpr int minimumHeight = 32;

    WorkingRow(const InboxItem& item, double now, InboxRowActions actions, const Curtain& curtain,
               QWidget* parent = nullptr);

    const InboxItem& item() const { return m_item; }
    static QString spoken(const InboxItem& item, const QStringList& facts, const Curtain& curtain,
                          const QLocale& locale = QLocale());
    QMenu* makeMenu(QWidget* parent);
    QWidget* rowButton() const { return m_row; }
    double opacity() const { return m_opacity; }
    // The facts line, empty when none shows.
    QString factsText() const;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    InboxItem m_item;
    InboxRowActions m_actions;
    double m_opacity;
    QWidget* m_row;
    ElidedText* m_facts = nullptr;
};

}  // namespace quillmoor
