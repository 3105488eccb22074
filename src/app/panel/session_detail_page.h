#pragma once

// The open panel's page for one agent session: who and what it is, the tokens it used
// over its life, how full its context window was at its latest request, the requests
// that were answered for it automatically, and the buttons that take the user to it.
// The page changes nothing itself: every action is handed in by the page router.

#include <functional>
#include <optional>

#include <QtGui/QColor>
#include <QtWidgets/QWidget>

#include "core/approvals/auto_approval_log.h"
#include "core/curtain/curtain.h"
#include "core/sessions/codex_telemetry.h"
#include "core/sessions/codex_thread_link.h"

class QLabel;

namespace quillmoor {

class QuillmoorButton;

// One labelled count of the token grid: the title, a flexible gap of at least 12 and
// the count; read as one element.
class TokenCell : public QWidget {
    Q_OBJECT

public:
    TokenCell(const QString& title, std::optional<qint64> value, QWidget* parent = nullptr);
    QString valueText() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    std::optional<qint64> m_value;
};

// The context bar: a 5-high track with the filled part at least 4 wide.
class ContextBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int barHeight = 5;
    static constexpr double minimumFill = 4;

    ContextBar(double fraction, const QColor& tone, const QString& value, QWidget* parent = nullptr);
    double fraction() const { return m_fraction; }
    const QColor& tone() const { return m_tone; }
    // The fill's width on a track `trackWidth` wide.
    static double fillWidth(double fraction, double trackWidth);
    QSize sizeHint() const override { return {40, barHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_fraction;
    QColor m_tone;
};

class ThreadDetail : public QWidget {
    Q_OBJECT

public:
    struct Actions {
        std::function<void()> onOpen;
        std::function<void()> onTerminal;
        std::function<void()> onVoice;
    };

    // `autoAnswered`: the session's automatic answers, newest first.
    ThreadDetail(const CodexThread& thread, const std::optional<CodexThreadLink>& link, Actions actions,
                 const Curtain& curtain, const QList<AutoApprovalLog::Entry>& autoAnswered,
                 QWidget* parent = nullptr);

    // The bar's colour for a context percentage.
    static QColor contextTone(std::optional<double> percent);
    // The context figures as text.
    static QString contextText(const CodexThread& thread);
    // The bar's filled fraction, 0 to 1.
    static double contextFraction(const CodexThread& thread);
    // Project (as the curtain allows) and model joined by " · ".
    static QString detailLine(const CodexThread& thread, const Curtain& curtain);

    QLabel* titleLabel() const { return m_title; }
    QLabel* detailLabel() const { return m_detail; }
    QLabel* contextLabel() const { return m_context; }
    ContextBar* contextBar() const { return m_bar; }
    const QList<QuillmoorButton*>& buttons() const { return m_buttons; }

private:
    QLabel* m_title = nullptr;
    QLabel* m_detail = nullptr;
    QLabel* m_context = nullptr;
    ContextBar* m_bar = nullptr;
    QList<QuillmoorButton*> m_buttons;
};

}  // namespace quillmoor
