#pragma once

// Hands shelf items to the system's nearby-sharing service. No such service is wired on
// Linux yet, so every send reports not sent.

#include <functional>
#include <optional>

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QUrl>

namespace quillmoor {

class AirDropSender {
public:
    AirDropSender() = default;
    AirDropSender(const AirDropSender&) = delete;
    AirDropSender& operator=(const AirDropSender&) = delete;

    void send(const QList<QUrl>& items) {
        ++m_sends;
        if (onResult)
            onResult(false, int(items.size()), std::nullopt);
    }
    int sends() const { return m_sends; }

    // Sent, the number of items, the one item's name when known.
    std::function<void(bool, int, const std::optional<QString>&)> onResult;

private:
    int m_sends = 0;
};

}  // namespace quillmoor
