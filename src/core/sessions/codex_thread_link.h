#pragma once

#include <optional>
#include <variant>

#include <QtCore/QString>
#include <QtCore/QUrl>

namespace quillmoor {

// How a Codex session is reopened: in the Codex app when it runs on this machine, or
// by resuming it with the Codex command line in a terminal on the SSH machine.
class CodexThreadLink {
public:
    // Opens the thread in the Codex app: codex://threads/<id>.
    struct App {
        QUrl url;
        bool operator==(const App&) const = default;
    };

    // Resumes the thread on the SSH machine.
    struct Resume {
        // "codex resume <id>", the id being a checked UUID.
        QString command;
        // The SSH destination as given, for display only: it may have failed the SSH
        // destination rule, so it is never opened or handed to ssh. Use `terminal`.
        QString alias;
        // ssh://<alias>, present only when the alias passed the SSH destination rule
        // and reads as a URL with a host; the only form of the destination to open.
        std::optional<QUrl> terminal;
        bool operator==(const Resume&) const = default;
    };

    // None when `threadID` is not a UUID in the standard 8-4-4-4-12 form (hex digits of
    // either case, no braces). Without `remoteAlias` an App link, with one a Resume link.
    static std::optional<CodexThreadLink> make(const QString& threadID, const std::optional<QString>& remoteAlias);

    const App* app() const { return std::get_if<App>(&m_link); }
    const Resume* resume() const { return std::get_if<Resume>(&m_link); }

    // The URL of an App link; none for a Resume link.
    std::optional<QUrl> url() const;

    bool operator==(const CodexThreadLink&) const = default;

private:
    explicit CodexThreadLink(std::variant<App, Resume> link) : m_link(std::move(link)) {}

    std::variant<App, Resume> m_link;
};

}  // namespace quillmoor
