#include "app/diagnostics/command_line_diagnostics.h"

#include <cstdio>
#include <cstdlib>

namespace quillmoor::QuillmoorCommandLineDiagnostics {

QList<SelfCheck>& table() {
    static QList<SelfCheck> checks;
    return checks;
}

void registerCheck(SelfCheck check) {
    unregisterCheck(check.flag);
    table().append(std::move(check));
}

void unregisterCheck(const QString& flag) {
    table().removeIf([&](const SelfCheck& check) { return check.flag == flag; });
}

std::optional<Match> match(const QStringList& arguments, const QList<SelfCheck>& checks) {
    for (const SelfCheck& check : checks) {
        const qsizetype at = arguments.indexOf(check.flag);
        if (at < 0)
            continue;
        if (!check.takesValue)
            return Match{check, std::nullopt};
        if (at + 1 < arguments.size())
            return Match{check, arguments.at(at + 1)};
    }
    return std::nullopt;
}

Outcome dispatch(const QStringList& arguments, const QList<SelfCheck>& checks, const Emit& emit,
                 const Emit& fail) {
    const auto found = match(arguments, checks);
    if (!found)
        return Outcome::noMatch;
    const auto result = found->check.run ? found->check.run(found->value)
                                         : std::expected<QString, QString>(std::unexpected(QString()));
    if (!result) {
        fail(result.error());
        return Outcome::failed;
    }
    emit(*result);
    return Outcome::passed;
}

bool run(const QStringList& arguments, const Emit& emit) {
    const Outcome outcome = dispatch(arguments, table(), emit, [](const QString& sentence) {
        std::fputs(qUtf8Printable(sentence + QLatin1Char('\n')), stderr);
        std::fflush(stderr);
        std::exit(1);
    });
    return outcome == Outcome::passed;
}

}  // namespace quillmoor::QuillmoorCommandLineDiagnostics
