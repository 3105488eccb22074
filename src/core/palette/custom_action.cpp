/*
 * Models the palette's custom actions, from stored JSON to something a runner can start. make
 * builds an action without checking it; validated() cleans and judges it, and CustomActionList
 * takes an action in only through validated(), both on construction and on save. To run an action,
 * openURL() or processInvocation() turns its target into a URL or a process, each answering for
 * its own kind only. Nothing here opens or starts anything itself. The other functions supply the
 * localized texts and the symbols for kinds and errors.
 */
#include "core/palette/custom_action.h"

#include <algorithm>

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QTextBoundaryFinder>

#include "core/foundation/text.h"
#include "core/foundation/checked_math.h"
#include "core/foundation/paths.h"
#include "core/foundation/raw_enum.h"
#include "core/foundation/uuid_text.h"

namespace quillmoor {
namespace {

// Same order as CustomAction::Kind, because only the index links a string to its kind.
constexpr std::array<const char*, 3> kCustomActionKindRaw{"shortcut", "open", "shell"};

// These limits are applied by validated() alone; an action fresh from make can be longer.
constexpr qsizetype kTitleLimit = 60;
constexpr qsizetype kTargetLimit = 2000;
constexpr qsizetype kSymbolLimit = 64;

// Login shells known to take "-lc <command line>"; csh-style shells and nologin do not.
constexpr std::array<const char*, 7> kLoginShellsWithLc{"bash", "dash", "fish", "ksh", "mksh", "sh", "zsh"};

// The last component of a path, as the subtitle shows it ("/Applications/Foo.app/" gives Foo.app).
QString lastPathComponent(const QString& path) {
    QString trimmed = path;
    // Stopping at one character keeps the root: "///" shrinks to "/" and not to an empty string.
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    if (trimmed == u"/")
        return trimmed;
    // Without any slash lastIndexOf gives -1, so the text is taken from index 0 and "~" comes back
    // whole.
    return trimmed.mid(trimmed.lastIndexOf(u'/') + 1);
}

// The account's own login shell when it takes "-lc", so "your login shell" holds; else
// zsh; else the system shell.
QString shellFor(const ShellAvailability& shells) {
    const QString login = shells.loginShell;
    // Only an absolute path is considered, which also passes over the empty string of an unknown
    // login shell.
    if (login.startsWith(u'/')) {
        // The name is compared, but the full path is returned: "/usr/bin/fish" is used as it
        // stands, while "/bin/tcsh" is not in the list and falls through to the fixed choices
        // below.
        const QString name = QFileInfo(login).fileName();
        if (std::ranges::any_of(kLoginShellsWithLc, [&](const char* s) { return name == QLatin1StringView(s); }))
            return login;
    }
    if (shells.zshInstalled)
        return QStringLiteral("/bin/zsh");
    return QStringLiteral("/bin/sh");
}

// Reads one stored action. Only the kind is required; an absent title or target becomes an empty
// string here, and the list constructor drops the action later when validated() refuses it.
json::Result<CustomAction> decodeAction(const json::Value& value) {
    json::ObjectReader r(value);
    const auto kind = r.required<CustomAction::Kind>(u"kind");
    const auto idText = r.optional<QString>(u"id");
    const auto title = r.optional<QString>(u"title");
    const auto symbol = r.optional<QString>(u"symbol");
    const auto target = r.optional<QString>(u"target");
    const auto confirm = r.optional<bool>(u"confirm");
    // Has to come before any of the values is used, since a failed read leaves nothing meaningful
    // in them.
    if (r.failed())
        return std::unexpected(*r.error());

    // A stored action without an id gets a new one on each read, so reading the same JSON twice
    // gives lists that differ. An id that is present but unreadable fails the action instead of
    // being replaced.
    QUuid id = QUuid::createUuid();
    if (idText) {
        const auto parsed = uuidFromText(*idText);
        if (!parsed)
            return std::unexpected(value.error(json::DecodeError::Kind::dataCorrupted,
                                               QStringLiteral("\"%1\" is not a UUID").arg(*idText)));
        id = *parsed;
    }
    // Without a stored confirm the default matches the shorter make: on for shell, off for the
    // other kinds.
    return CustomAction::make(id, title.value_or(QString()), symbol, kind, target.value_or(QString()),
                              confirm.value_or(kind == CustomAction::Kind::shell));
}

}  // namespace

CustomAction CustomAction::make(QUuid id, QString title, std::optional<QString> symbol, Kind kind, QString target) {
    return make(id, std::move(title), std::move(symbol), kind, std::move(target), kind == Kind::shell);
}

CustomAction CustomAction::make(QUuid id, QString title, std::optional<QString> symbol, Kind kind, QString target,
                                bool confirm) {
    CustomAction action;
    action.id = id;
    action.title = std::move(title);
    // Only an absent symbol gets the default here. An empty one is kept as given until validated()
    // replaces it.
    action.symbol = symbol ? std::move(*symbol) : defaultSymbol(kind);
    action.kind = kind;
    action.target = std::move(target);
    action.confirm = confirm;
    return action;
}

// Works on a copy and leaves this action unchanged. The first failing check decides the error, in
// the order title, target, URL, so an action with neither title nor target reports missingTitle. A
// shortcut can pass even though it cannot run here, which keeps stored ones in the list.
std::expected<CustomAction, CustomAction::ValidationError> CustomAction::validated() const {
    CustomAction copy = *this;
    // Trimming comes first so that leading blanks do not use up the limit, and the emptiness
    // checks below then also catch text made of blanks only.
    copy.title = firstGraphemes(title.trimmed(), kTitleLimit);
    copy.target = firstGraphemes(target.trimmed(), kTargetLimit);
    copy.symbol = symbol.isEmpty() ? defaultSymbol(kind) : firstGraphemes(symbol, kSymbolLimit);
    if (copy.title.isEmpty())
        return std::unexpected(ValidationError::missingTitle);
    if (copy.target.isEmpty())
        return std::unexpected(ValidationError::missingTarget);
    // Asks the copy, so the target tested is the shortened one that will be kept.
    if (kind == Kind::open && !copy.openURL())
        return std::unexpected(ValidationError::invalidTarget);
    return copy;
}

std::optional<QUrl> CustomAction::openURL() const {
    return openURL(paths::home());
}

std::optional<QUrl> CustomAction::openURL(const QString& homeDirectory) const {
    if (kind != Kind::open)
        return std::nullopt;
    // Trimmed again because this may be called on an action that never went through validated().
    const QString text = target.trimmed();
    if (text.startsWith(u'/') || text.startsWith(u'~')) {
        QString path = text;
        if (text.startsWith(u'~')) {
            // Only the user's own home: "~name" would need a lookup of another account.
            if (text.size() > 1 && text[1] != u'/')
                return std::nullopt;
            // The home folder must be absolute: the slash count below relies on the path starting
            // with at least one slash.
            if (!homeDirectory.startsWith(u'/'))
                return std::nullopt;
            // Drops only the "~", so "~/a" with home "/home/u" gives "/home/u/a", and "~" alone
            // gives the home folder itself.
            path = homeDirectory + text.mid(1);
        }
        // "//x" is the same folder as "/x" here, not a network share.
        qsizetype slashes = 0;
        while (slashes < path.size() && path[slashes] == u'/')
            ++slashes;
        // Leaves exactly one leading slash. With home "/" the target "~/a" becomes "//a"; two
        // slashes are counted, one is removed and "/a" remains. QUrl::fromLocalFile would take
        // "//a" as a host name.
        path.remove(0, slashes - 1);
        return QUrl::fromLocalFile(path);
    }
    const QUrl url(text);
    // "example.com" and "Documents/plan.pdf" have no scheme and are refused, so neither is guessed
    // to be a web address or a relative file. Files are accepted only as paths through the branch
    // above, not as file URLs.
    if (!url.isValid() || url.scheme().isEmpty() || url.scheme().compare(u"file", Qt::CaseInsensitive) == 0)
        return std::nullopt;
    return url;
}

std::optional<ProcessInvocation> CustomAction::processInvocation(const ShellAvailability& shells) const {
    if (kind != Kind::shell)
        return std::nullopt;
    // The command line stays one argument: the shell parses it, we never join it with text.
    return ProcessInvocation{shellFor(shells), {QStringLiteral("-lc"), target}};
}

// Must agree with runsHere() in the header, which answers the same question for a kind; a change
// to one needs the other.
std::optional<QString> CustomAction::unavailableReason() const {
    if (kind == Kind::shortcut) {
        //: Why a custom action that runs a macOS shortcut cannot run.
        return QCoreApplication::translate("QuillmoorCore", "Shortcuts aren't available on this system.");
    }
    return std::nullopt;
}

QString CustomAction::detail() const {
    switch (kind) {
    case Kind::shortcut:
        //: Subtitle prefix of a stored custom action that runs a Mac shortcut, which this
        //: system cannot run; the shortcut's name follows.
        return QCoreApplication::translate("QuillmoorCore", "Not available on this system · Shortcut · ") + target;
    case Kind::shell:
        //: Subtitle prefix of a custom action that runs a shell command; the command follows.
        return QCoreApplication::translate("QuillmoorCore", "Command · ") + target;
    case Kind::open: {
        //: Subtitle prefix of a custom action that opens something; what it opens follows.
        const QString prefix = QCoreApplication::translate("QuillmoorCore", "Open · ");
        // Paths are cut to their last component, so "/Applications/Foo.app/" shows as "Open ·
        // Foo.app", while a URL is shown whole.
        if (target.startsWith(u'/') || target.startsWith(u'~'))
            return prefix + lastPathComponent(target);
        return prefix + target;
    }
    }
    return {};
}

QString toRaw(CustomAction::Kind kind) {
    return raw_enum::toRaw(kCustomActionKindRaw, kind);
}

std::optional<CustomAction::Kind> customActionKindFromRaw(QStringView raw) {
    return raw_enum::fromRaw<CustomAction::Kind>(kCustomActionKindRaw, raw);
}

json::Result<CustomAction::Kind> decodeJson(const json::Value& value, std::type_identity<CustomAction::Kind>) {
    return raw_enum::decode<CustomAction::Kind>(kCustomActionKindRaw, value, "custom action kind");
}

QString title(CustomAction::Kind kind) {
    switch (kind) {
    case CustomAction::Kind::shortcut:
        //: Kind of custom action, in the editor's kind picker.
        return QCoreApplication::translate("QuillmoorCore", "Run a shortcut");
    case CustomAction::Kind::open:
        //: Kind of custom action, in the editor's kind picker.
        return QCoreApplication::translate("QuillmoorCore", "Open an app, file or link");
    case CustomAction::Kind::shell:
        //: Kind of custom action, in the editor's kind picker.
        return QCoreApplication::translate("QuillmoorCore", "Run a shell command");
    }
    return {};
}

// Used both by make for an absent symbol and by validated() for an empty one, so a kept action of
// a known kind has a symbol.
QString defaultSymbol(CustomAction::Kind kind) {
    switch (kind) {
    case CustomAction::Kind::shortcut:
        return QStringLiteral("square.stack.3d.up");
    case CustomAction::Kind::open:
        return QStringLiteral("arrow.up.forward.app");
    case CustomAction::Kind::shell:
        return QStringLiteral("terminal");
    }
    return {};
}

QString targetPrompt(CustomAction::Kind kind) {
    switch (kind) {
    case CustomAction::Kind::shortcut:
        //: Placeholder of a custom action's target field.
        return QCoreApplication::translate("QuillmoorCore", "Shortcut name");
    case CustomAction::Kind::open:
        //: Placeholder of a custom action's target field.
        return QCoreApplication::translate("QuillmoorCore", "Path or URL");
    case CustomAction::Kind::shell:
        //: Placeholder of a custom action's target field.
        return QCoreApplication::translate("QuillmoorCore", "Command");
    }
    return {};
}

QString description(CustomAction::ValidationError error) {
    switch (error) {
    case CustomAction::ValidationError::missingTitle:
        //: Custom action editor error.
        return QCoreApplication::translate("QuillmoorCore", "Give the action a name.");
    case CustomAction::ValidationError::missingTarget:
        //: Custom action editor error.
        return QCoreApplication::translate("QuillmoorCore", "Add what the action should run.");
    case CustomAction::ValidationError::invalidTarget:
        //: Custom action editor error.
        return QCoreApplication::translate(
            "QuillmoorCore", "Use a full path such as ~/Documents/plan.pdf, or a URL such as https://example.com.");
    // Comes from CustomActionList::save, not from validated(), since a single action cannot know
    // how full the list is.
    case CustomAction::ValidationError::tooMany:
        //: Custom action editor error; %1 is the largest number of actions.
        return QCoreApplication::translate("QuillmoorCore", "Quillmoor keeps up to %1 actions.")
            .arg(CustomAction::maximumCount);
    }
    return {};
}

// Actions that fail validation are skipped without an error and take up no place: of 30 actions
// with the first two invalid, numbers 3 to 26 are kept. Ids are not compared here, so actions
// sharing an id all stay.
CustomActionList::CustomActionList(const QList<CustomAction>& actions) {
    for (const CustomAction& action : actions) {
        if (m_actions.size() >= CustomAction::maximumCount)
            break;
        if (auto cleaned = action.validated())
            m_actions.append(std::move(*cleaned));
    }
}

// Validates before touching the list, so any error leaves the list as it was.
std::expected<void, CustomAction::ValidationError> CustomActionList::save(const CustomAction& action) {
    auto cleaned = action.validated();
    if (!cleaned)
        return std::unexpected(cleaned.error());
    // The search comes before the size check so that a full list of 24 still accepts changes to an
    // action it already holds.
    const auto it = std::ranges::find(m_actions, action.id, &CustomAction::id);
    if (it != m_actions.end()) {
        *it = std::move(*cleaned);
        return {};
    }
    if (m_actions.size() >= CustomAction::maximumCount)
        return std::unexpected(CustomAction::ValidationError::tooMany);
    m_actions.append(std::move(*cleaned));
    return {};
}

void CustomActionList::remove(const QUuid& id) {
    // Takes out every action with this id; an unknown id changes nothing.
    m_actions.removeIf([&](const CustomAction& action) { return action.id == id; });
}

void CustomActionList::move(const QUuid& id, qint64 offset) {
    const auto it = std::ranges::find(m_actions, id, &CustomAction::id);
    if (it == m_actions.end())
        return;
    const qint64 from = it - m_actions.begin();
    // Saturating addition keeps an extreme offset from overflowing before the clamp. In a list of
    // four, index 1 with offset -5 gives -4 and lands at 0, and a huge offset lands at 3. The
    // upper bound cannot be negative, since the action was found and the list holds at least one.
    const qint64 to = std::clamp<qint64>(checked::saturatingAdd(from, offset), 0, m_actions.size() - 1);
    m_actions.move(from, to);
}

// Fails as a whole only when the outer object does not read or "actions" is not an array; an
// absent "actions" gives an empty list. A bad element costs just itself.
json::Result<CustomActionList> CustomActionList::fromJson(const json::Value& value) {
    json::ObjectReader r(value);
    const auto elements = r.optional<QJsonValue>(u"actions");
    if (r.failed())
        return std::unexpected(*r.error());
    if (elements && !elements->isArray())
        return std::unexpected(value.error(json::DecodeError::Kind::typeMismatch,
                                           QStringLiteral("\"actions\" is not an array")));
    QList<CustomAction> actions;
    if (elements) {
        const QJsonArray array = elements->toArray();
        for (const QJsonValue& element : array) {
            // The key style of the outer value is handed on, so the elements are read under the
            // same key rules as the list.
            if (auto action = decodeAction(json::Value(element, value.keyStyle())))
                actions.append(std::move(*action));
        }
    }
    // Goes through the constructor so that stored actions meet the same validation and limit as
    // new ones.
    return CustomActionList(actions);
}

// Writes all six fields of each action, including confirm, so a reload keeps the user's choice and
// does not fall back on the kind's default. An empty list still writes an empty array.
QJsonValue CustomActionList::toJson() const {
    QJsonArray array;
    for (const CustomAction& action : m_actions) {
        QJsonObject object;
        object.insert(QLatin1StringView("id"), uuidText(action.id));
        object.insert(QLatin1StringView("title"), action.title);
        object.insert(QLatin1StringView("symbol"), action.symbol);
        object.insert(QLatin1StringView("kind"), toRaw(action.kind));
        object.insert(QLatin1StringView("target"), action.target);
        object.insert(QLatin1StringView("confirm"), action.confirm);
        array.append(object);
    }
    return QJsonObject{{QLatin1StringView("actions"), array}};
}

}  // namespace quillmoor
