#pragma once

// Where a click on a notice leads. The destination travels inside the id of the event the
// notice is made of, so that it can be read back when the notice is clicked.

#include <optional>
#include <variant>

#include <QtCore/QString>
#include <QtCore/QUrl>

#include "core/modules/quillmoor_modules.h"

namespace quillmoor {

class NoticeDestination {
public:
    // The panel opened on a module.
    static NoticeDestination module(QuillmoorModuleID id) { return NoticeDestination(Module{id}); }
    // A web address.
    static NoticeDestination link(QUrl url) { return NoticeDestination(Link{std::move(url)}); }
    // The panel as it is.
    static NoticeDestination panel() { return NoticeDestination(Panel{}); }

    // Reads a destination back from an event id; anything unrecognised is the panel.
    // Only "https" addresses become links.
    static NoticeDestination fromEventID(QStringView eventID);

    std::optional<QuillmoorModuleID> moduleID() const;
    std::optional<QUrl> url() const;
    bool isPanel() const { return std::holds_alternative<Panel>(m_value); }

    // "module:<raw id>:<unique>", "link:<unique>:<address>", or the unique part alone.
    QString eventID(QStringView unique) const;

    bool operator==(const NoticeDestination&) const = default;

private:
    struct Module {
        QuillmoorModuleID id;
        bool operator==(const Module&) const = default;
    };
    struct Link {
        QUrl url;
        bool operator==(const Link& other) const { return url == other.url; }
    };
    struct Panel {
        bool operator==(const Panel&) const = default;
    };

    template <typename T>
    explicit NoticeDestination(T value) : m_value(std::move(value)) {}

    std::variant<Module, Link, Panel> m_value;
};

}  // namespace quillmoor
