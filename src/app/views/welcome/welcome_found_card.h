#pragma once

// The welcome's first card: whether the app already sees agent sessions (up to four
// rows, newest first), or why not yet, and the sample sessions and machines pointers.

#include <QtWidgets/QWidget>

#include "core/sessions/codex_telemetry.h"

namespace quillmoor {

class QuillmoorStore;
class WelcomeFlow;
class WelcomeHeader;

class WelcomeFoundCard : public QWidget {
    Q_OBJECT

public:
    WelcomeFoundCard(QuillmoorStore& store, WelcomeFlow& flow, QWidget* parent = nullptr);

    // The snapshot's threads, most recently updated first (a stable sort).
    static QList<CodexThread> threads(const QuillmoorStore& store);
    // No snapshot yet while a source connects.
    static bool looking(const QuillmoorStore& store);
    // The header's status line.
    static QString status(const QuillmoorStore& store, const QList<CodexThread>& threads);
    // The row's second line: project and, while sessions can come from two places, where.
    static QString detail(const QuillmoorStore& store, const CodexThread& thread);
    // The state label and its colour.
    static std::pair<QString, QColor> stateLabel(const CodexThread& thread);

    WelcomeHeader* header() const { return m_header; }

private:
    void rebuild();
    // What the card shows, to rebuild only when it changes.
    QString shownKey() const;

    QuillmoorStore& m_store;
    WelcomeFlow& m_flow;
    WelcomeHeader* m_header = nullptr;
    QString m_key;
};

}  // namespace quillmoor
