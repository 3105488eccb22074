#pragma once

// The signal cards, in the store's order: symbol, title and value (red for an alarming
// severity, a triangle for a warning), the sentence, when it was updated, and its link.
// Each card but one whose id is the last card's is followed by a divider. Rebuilt when
// the cards change; it starts nothing.

#include <optional>

#include <QtCore/QList>
#include <QtCore/QLocale>
#include <QtCore/QTimeZone>
#include <QtWidgets/QWidget>

#include "core/signals/signal_card.h"

class QVBoxLayout;

namespace quillmoor {

class QuillmoorStore;

class SignalsOverviewView : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SignalsOverviewView)

public:
    explicit SignalsOverviewView(QuillmoorStore& store, QWidget* parent = nullptr);

    // "Updated 3:41 PM": the time of day alone, in the locale's short form.
    static QString updatedText(double at, const QLocale& locale = QLocale(), const QTimeZone& zone = QTimeZone::systemTimeZone());
    // The link's label and symbol: the app's own scheme (exactly "quillmoor") leads to
    // the Connections settings, anything else opens "Open <title>".
    static std::pair<QString, QString> linkLabel(const SignalCard& card);
    // Whether a card's value is drawn in the alarm colour, and with the triangle.
    static bool alarming(const SignalCard& card);
    static bool warns(const SignalCard& card);
    // How many dividers the list draws.
    int dividerCount() const;

    void refresh();

private:
    QWidget* build(const QList<SignalCard>& cards);

    QuillmoorStore& m_store;
    QVBoxLayout* m_holder;
    QWidget* m_content = nullptr;
    std::optional<QList<SignalCard>> m_shown;
};

}  // namespace quillmoor
