#pragma once

// The peek list: while the pointer rests on the crown, the first two inbox sessions,
// one line each, with Deny and Allow under a session whose agent waits for an answer.
// A click anywhere outside the buttons opens the panel.

#include <functional>
#include <optional>

#include <QtCore/QHash>
#include <QtWidgets/QWidget>

class QAbstractButton;

#include "core/approvals/approval_decision.h"
#include "core/approvals/pending_approval.h"
#include "core/inbox/inbox.h"

namespace quillmoor {

class PeekView : public QWidget {
    Q_OBJECT

public:
    // What the peek needs from the app, replaceable in tests.
    struct Sources {
        std::function<Inbox()> inbox;
        // The request waiting in a session, if any.
        std::function<std::optional<PendingApproval>(const QString& threadID, Agent agent)> approval;
        std::function<void(const PendingApproval& request, ApprovalDecision::Choice choice)> decide;
        std::function<void()> open;
        // Seconds on the panel's steady clock, for arming the answers.
        std::function<double()> uptime;
        // Seconds since 1970, for the ages of working rows.
        std::function<double()> now;
    };

    static constexpr double rowHeight = 26;
    static constexpr double buttonHeight = 24;
    static constexpr qsizetype listed = 2;

    explicit PeekView(Sources sources, QWidget* parent = nullptr);

    // Rebuilds the rows from the sources; a request seen for the first time starts its
    // guard interval now.
    void refresh();

    // What a row line shows, for tests and accessibility.
    struct Row {
        InboxItem item;
        QString label;
        QString detail;
        std::optional<PendingApproval> request;
    };
    const QList<Row>& rows() const { return m_rows; }
    qsizetype total() const { return m_total; }
    // "+3 more · click to open", empty when every row is listed.
    QString overflowText() const;
    QString accessibleLabel() const;

    // Where a row's buttons sit, for clicks and tests; empty when the row has none.
    QRectF denyRect(qsizetype row) const;
    QRectF allowRect(qsizetype row) const;
    bool allowEnabled(qsizetype row) const;
    // The answers take effect only once the request was on screen this long, so a click
    // meant for the crown cannot answer it.
    bool armed(qsizetype row) const;
    // The spoken hint of an answer button: its key chord as a screen reader says it.
    static QString keyHint(bool allow);
    // The answer buttons as screen readers see them, in row order, Deny before Allow.
    QList<QAbstractButton*> accessibleButtons() const { return m_buttons; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct Layout {
        double rowTop = 0;
        std::optional<double> actionsTop;
    };
    QList<Layout> layout() const;
    QRectF buttonRect(qsizetype row, bool allow) const;
    void paintRow(QPainter& painter, const Row& row, double top) const;
    void paintButton(QPainter& painter, const QRectF& rect, const QString& word, const QString& keys, bool prominent,
                     bool enabled, bool pressed) const;
    void answer(qsizetype row, ApprovalDecision::Choice choice);
    void syncButtons();

    Sources m_sources;
    QList<Row> m_rows;
    qsizetype m_total = 0;
    QHash<QString, double> m_shownAt;
    std::optional<std::pair<qsizetype, bool>> m_pressed;
    QList<QAbstractButton*> m_buttons;
};

}  // namespace quillmoor
