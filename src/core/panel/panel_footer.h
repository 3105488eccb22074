#pragma once

// The one line shown at the foot of the open panel.

#include <optional>

#include <QtCore/QString>

namespace quillmoor {

class PanelFooter {
public:
    enum class Kind : quint8 { update, curtain };

    static PanelFooter update(QString text) { return PanelFooter(Kind::update, std::move(text)); }
    static PanelFooter curtain(QString text) { return PanelFooter(Kind::curtain, std::move(text)); }

    // The update note wins over the curtain's status line; none when both are absent.
    static std::optional<PanelFooter> make(const std::optional<QString>& updateNote,
                                           const std::optional<QString>& curtainLine);

    Kind kind() const { return m_kind; }
    const QString& text() const { return m_text; }

    bool operator==(const PanelFooter&) const = default;

private:
    PanelFooter(Kind kind, QString text) : m_kind(kind), m_text(std::move(text)) {}

    Kind m_kind;
    QString m_text;
};

}  // namespace quillmoor
