/*
 * Exercises user-defined palette actions from construction to storage. A single action is made,
 * validated, and then resolved either to a URL or to a process invocation, depending on its kind.
 * A list applies the same validation to whatever it is given, keeps at most 24 entries, and is
 * edited by id through save, move and remove. Decoding is lenient about single elements and strict
 * about the outer shape. The helpers give each action a fresh id, so tests that need to hit an
 * existing entry copy it from a list.
 */
#include <gtest/gtest.h>

#include <QtCore/QJsonDocument>

#include "core/foundation/json.h"
#include "core/palette/custom_action.h"
#include "support/temp_home.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

using Kind = CustomAction::Kind;
using Error = CustomAction::ValidationError;

// Construction does not reject a blank title or a bad target, so tests can build invalid actions
// and leave the refusal to validation. Passing no symbol selects the default for the kind.
CustomAction action(Kind kind, QString target, QString title = u"Do it"_s) {
    return CustomAction::make(QUuid::createUuid(), std::move(title), std::nullopt, kind, std::move(target));
}

QList<CustomAction> numbered(int count) {
    QList<CustomAction> list;
    // The number in the title records the original position, which lets the capping tests see
    // exactly which entries survived.
    for (int i = 0; i < count; ++i)
        list.append(action(Kind::shell, u"echo %1"_s.arg(i), u"Action %1"_s.arg(i)));
    return list;
}

json::Result<CustomActionList> decodeList(const QByteArray& text) {
    return json::decode<CustomActionList>(text, json::KeyStyle::Exact);
}

TEST(CustomAction, KindsCarryTheirTextsAndShellAloneConfirms) {
    const struct {
        Kind kind;
        QString raw, title, symbol, prompt;
        bool confirms;
    } cases[] = {
        {Kind::shortcut, u"shortcut"_s, u"Run a shortcut"_s, u"square.stack.3d.up"_s, u"Shortcut name"_s, false},
        {Kind::open, u"open"_s, u"Open an app, file or link"_s, u"arrow.up.forward.app"_s, u"Path or URL"_s, false},
        {Kind::shell, u"shell"_s, u"Run a shell command"_s, u"terminal"_s, u"Command"_s, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toRaw(c.kind), c.raw);
        EXPECT_EQ(customActionKindFromRaw(c.raw), c.kind);
        EXPECT_EQ(title(c.kind), c.title);
        EXPECT_EQ(defaultSymbol(c.kind), c.symbol);
        EXPECT_EQ(targetPrompt(c.kind), c.prompt);
        // The confirm argument is left out here, so the value comes from the kind: true for shell,
        // false for the other two.
        const CustomAction made = action(c.kind, u"x"_s);
        EXPECT_EQ(made.confirm, c.confirms) << c.raw.toStdString();
        EXPECT_EQ(made.symbol, c.symbol);
    }
    EXPECT_EQ(CustomAction::maximumCount, 24);
    EXPECT_EQ(CustomAction::shellTimeout, 120);
}

TEST(CustomAction, ValidationTrimsAndShortensByUserPerceivedCharacters) {
    // Trimming has to come before shortening. Cutting this 84-character title to 60 first would
    // keep the two leading spaces and leave only 58 letters.
    CustomAction a = action(Kind::shell, u"\n  make test  \t"_s, u"  "_s + QString(80, u'x') + u"  "_s);
    a.symbol = u"  "_s;
    const auto cleaned = a.validated();
    ASSERT_TRUE(cleaned.has_value());
    EXPECT_EQ(cleaned->title, QString(60, u'x'));
    EXPECT_EQ(cleaned->target, u"make test"_s);
    EXPECT_EQ(cleaned->symbol, u"  "_s);  // symbols are not trimmed
    EXPECT_EQ(cleaned->id, a.id);
    EXPECT_TRUE(cleaned->confirm);

    // A flag emoji is two code points but one character.
    const QString flag = u"🇳🇴"_s;
    QString flags;
    for (int i = 0; i < 70; ++i)
        flags += flag;
    // Each flag takes four UTF-16 units, so 70 flags are 280 units long. The title keeps 60 flags
    // (240 units) and the symbol 64 (256 units); counting units instead would cut far earlier and
    // could split a flag.
    a.title = flags;
    a.symbol = flags;
    a.target = QString(2100, u'y');
    const auto emoji = a.validated();
    ASSERT_TRUE(emoji.has_value());
    EXPECT_EQ(emoji->title, flags.left(60 * flag.size()));
    EXPECT_EQ(emoji->symbol, flags.left(64 * flag.size()));
    EXPECT_EQ(emoji->target.size(), 2000);

    // Only an empty symbol is replaced by the default for the kind. The blank one above was kept
    // as it stood.
    a.symbol.clear();
    EXPECT_EQ(a.validated()->symbol, u"terminal"_s);
}

TEST(CustomAction, ValidationErrorsInOrder) {
    const struct {
        const char* name;
        CustomAction a;
        Error error;
    } cases[] = {
        {"blank title and empty target", action(Kind::shell, u""_s, u" \n\t "_s), Error::missingTitle},
        {"blank target", action(Kind::shell, u" \n"_s), Error::missingTarget},
        {"relative path", action(Kind::open, u"Applications/App.app"_s), Error::invalidTarget},
        {"file scheme", action(Kind::open, u"file:///Applications/App.app"_s), Error::invalidTarget},
        {"file scheme in capitals", action(Kind::open, u"FILE:///tmp"_s), Error::invalidTarget},
        {"bare host name", action(Kind::open, u"example.com"_s), Error::invalidTarget},
        {"another account's home", action(Kind::open, u"~root/x"_s), Error::invalidTarget},
    };
    // The first row breaks two rules at once and reports the title, which fixes the order: title,
    // then target, then the form of an open target.
    for (const auto& c : cases) {
        const auto result = c.a.validated();
        ASSERT_FALSE(result.has_value()) << c.name;
        EXPECT_EQ(result.error(), c.error) << c.name;
    }
    EXPECT_EQ(description(Error::missingTitle), u"Give the action a name."_s);
    EXPECT_EQ(description(Error::missingTarget), u"Add what the action should run."_s);
    EXPECT_TRUE(description(Error::invalidTarget)
                    .startsWith(u"Use a full path such as ~/Documents/plan.pdf, or a URL such as "_s));
    EXPECT_EQ(description(Error::tooMany), u"Quillmoor keeps up to 24 actions."_s);
}

TEST(CustomAction, OpenTargetsBecomeFileUrlsOrUrlsWithAScheme) {
    // Home is passed in, so the expected paths do not depend on the account running the test.
    const QString home = u"/home/ann"_s;
    const struct {
        QString target;
        std::optional<QUrl> url;
    } cases[] = {
        {u"~/Applications/App.app"_s, QUrl::fromLocalFile(u"/home/ann/Applications/App.app"_s)},
        {u"~"_s, QUrl::fromLocalFile(u"/home/ann"_s)},
        {u"  /usr/share/doc  "_s, QUrl::fromLocalFile(u"/usr/share/doc"_s)},
        {u"/no/such thing"_s, QUrl::fromLocalFile(u"/no/such thing"_s)},
        {u"//server/share"_s, QUrl::fromLocalFile(u"/server/share"_s)},
        {u"https://example.com/a?b=c"_s, QUrl(u"https://example.com/a?b=c"_s)},
        {u"obsidian://open?vault=Notes"_s, QUrl(u"obsidian://open?vault=Notes"_s)},
        {u"mailto:ann@example.com"_s, QUrl(u"mailto:ann@example.com"_s)},
        {u"file:///tmp"_s, std::nullopt},
        {u"Applications/App.app"_s, std::nullopt},
        {u"example.com"_s, std::nullopt},
        {u"~ann/x"_s, std::nullopt},
        {u""_s, std::nullopt},
    };
    // Surrounding spaces are dropped and the path need not exist. Two leading slashes are reduced
    // to one, because QUrl::fromLocalFile would otherwise read "server" as a host name. A file URL
    // is refused although the same place is reachable as a plain path, and "~" expands only when
    // alone or followed by a slash.
    for (const auto& c : cases) {
        const CustomAction a = action(Kind::open, c.target);
        EXPECT_EQ(a.openURL(home), c.url) << c.target.toStdString();
    }
    // Both targets would resolve for an open action, so the empty result comes from the kind
    // alone.
    EXPECT_EQ(action(Kind::shell, u"/bin/true"_s).openURL(home), std::nullopt);
    EXPECT_EQ(action(Kind::shortcut, u"https://example.com"_s).openURL(home), std::nullopt);

    testing::TempHome tempHome;
    // Without an argument "~" resolves against the current home, so the temporary home has to be
    // constructed first and stay alive during the call.
    EXPECT_EQ(action(Kind::open, u"~/x"_s).openURL(), QUrl::fromLocalFile(tempHome.path() + u"/x"_s));
}

TEST(CustomAction, ShellCommandsRunAsOneArgumentOfALoginShell) {
    // The quotes, pipe and "&&" must reach the shell untouched. Splitting the command or quoting
    // it again would change what runs.
    const QString command = u"cd ~/src && make test; echo \"done\" | tee log"_s;
    const CustomAction shell = action(Kind::shell, command);
    const struct {
        const char* name;
        ShellAvailability shells;
        QString executable;
    } cases[] = {
        {"the login shell before zsh", {true, u"/bin/bash"_s}, u"/bin/bash"_s},
        {"zsh when the login shell cannot take -lc", {true, u"/bin/tcsh"_s}, u"/bin/zsh"_s},
        {"zsh when the login shell is unknown", {true, QString()}, u"/bin/zsh"_s},
        {"bash login shell", {false, u"/bin/bash"_s}, u"/bin/bash"_s},
        {"fish login shell", {false, u"/usr/bin/fish"_s}, u"/usr/bin/fish"_s},
        {"tcsh cannot take -lc", {false, u"/bin/tcsh"_s}, u"/bin/sh"_s},
        {"nologin", {false, u"/usr/sbin/nologin"_s}, u"/bin/sh"_s},
        {"relative login shell", {false, u"bash"_s}, u"/bin/sh"_s},
        {"unknown login shell", {false, QString()}, u"/bin/sh"_s},
    };
    // A login shell is used when it has an absolute path and can take -lc. Otherwise the first
    // field decides the fallback: tcsh gives /bin/zsh when it is true and /bin/sh when it is
    // false.
    for (const auto& c : cases) {
        EXPECT_EQ(shell.processInvocation(c.shells),
                  (ProcessInvocation{c.executable, {u"-lc"_s, command}}))
            << c.name;
    }
    EXPECT_EQ(shell.unavailableReason(), std::nullopt);
}

TEST(CustomAction, ShortcutsAreUnavailableAndOpenRunsNoProcess) {
    const ShellAvailability shells{true, u"/bin/zsh"_s};
    const CustomAction shortcut = action(Kind::shortcut, u"Morning"_s);
    EXPECT_EQ(shortcut.processInvocation(shells), std::nullopt);
    // An unavailable kind can still be built and stored. Callers learn of it through the reason
    // text and the missing invocation.
    EXPECT_EQ(shortcut.unavailableReason(), u"Shortcuts aren't available on this system."_s);

    const CustomAction open = action(Kind::open, u"https://example.com"_s);
    // No invocation does not mean unavailable: an open action is carried out through its URL, so
    // its reason stays empty.
    EXPECT_EQ(open.processInvocation(shells), std::nullopt);
    EXPECT_EQ(open.unavailableReason(), std::nullopt);
}

TEST(CustomAction, DetailNamesTheKindAndTheTarget) {
    const struct {
        Kind kind;
        QString target;
        QString detail;
    } cases[] = {
        {Kind::shortcut, u"Morning routine"_s, u"Not available on this system · Shortcut · Morning routine"_s},
        {Kind::shell, u"git pull && make"_s, u"Command · git pull && make"_s},
        {Kind::open, u"/Applications/Safari.app"_s, u"Open · Safari.app"_s},
        {Kind::open, u"/Applications/Safari.app/"_s, u"Open · Safari.app"_s},
        {Kind::open, u"~/Documents"_s, u"Open · Documents"_s},
        {Kind::open, u"/"_s, u"Open · /"_s},
        {Kind::open, u"https://example.com/a/b"_s, u"Open · https://example.com/a/b"_s},
    };
    // Paths are reduced to their last component, ignoring a trailing slash, so
    // "/Applications/Safari.app/" gives "Safari.app". The root has no such component and stays
    // "/". URLs and commands are shown whole.
    for (const auto& c : cases)
        EXPECT_EQ(action(c.kind, c.target).detail(), c.detail) << c.target.toStdString();
}

TEST(CustomActionList, KeepsValidActionsUpToTwentyFour) {
    QList<CustomAction> input = numbered(30);
    // The invalid entry sits near the front to show that filtering comes before the cap. Capping
    // first would spend a place on it, and the last title would be "Action 22" instead of "Action
    // 23".
    input.insert(1, action(Kind::open, u"nowhere"_s));
    const CustomActionList list(input);
    ASSERT_EQ(list.actions().size(), 24);
    EXPECT_EQ(list.actions().front().title, u"Action 0"_s);
    EXPECT_EQ(list.actions().back().title, u"Action 23"_s);
}

TEST(CustomActionList, SaveReplacesInPlaceOrAppendsWhileThereIsRoom) {
    CustomActionList list(numbered(24));
    const CustomActionList full = list;

    // The copy keeps its id, and that id makes save replace the entry at the same index.
    // Replacement works even at 24 entries because the size does not grow.
    CustomAction changed = list.actions()[5];
    changed.title = u"  Renamed  "_s;
    ASSERT_TRUE(list.save(changed).has_value());
    EXPECT_EQ(list.actions()[5].title, u"Renamed"_s);
    EXPECT_EQ(list.actions().size(), 24);

    const CustomActionList before = list;
    // This action has a new id, so it would have to be appended as the 25th. A refused save leaves
    // the list exactly as it was.
    const auto refused = list.save(action(Kind::shell, u"echo 25"_s));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), Error::tooMany);
    EXPECT_EQ(list, before);

    // The id exists here, so room is not the question; validation alone refuses the change, and
    // the stored entry keeps its old title.
    CustomAction invalid = list.actions()[0];
    invalid.title = u" "_s;
    EXPECT_EQ(list.save(invalid).error(), Error::missingTitle);
    EXPECT_EQ(list, before);

    CustomActionList small;
    ASSERT_TRUE(small.save(action(Kind::shell, u"ls"_s)).has_value());
    EXPECT_EQ(small.actions().size(), 1);
}

TEST(CustomActionList, MoveStopsAtTheEndsAndRemoveTakesEveryCopy) {
    const QList<CustomAction> five = numbered(5);
    const QUuid third = five[2].id;
    const struct {
        qint64 offset;
        qsizetype index;
    } cases[] = {{-5, 0}, {10, 4}, {1, 3}, {0, 2}, {std::numeric_limits<qint64>::max(), 4},
                 {std::numeric_limits<qint64>::min(), 0}};
    // The entry starts at index 2 and the destination is clamped to 0 through 4, so -5 gives 0 and
    // 10 gives 4. With the largest offset a plain 2 + offset would overflow a signed integer, so
    // the clamp must not depend on that sum.
    for (const auto& c : cases) {
        CustomActionList list(five);
        list.move(third, c.offset);
        EXPECT_EQ(list.actions()[c.index].id, third) << c.offset;
        EXPECT_EQ(list.actions().size(), 5);
    }
    CustomActionList list(five);
    // An id that is not in the list makes move do nothing, and the same goes for remove below.
    list.move(QUuid::createUuid(), 1);
    EXPECT_EQ(list, CustomActionList(five));

    QList<CustomAction> twice = five;
    // Building a list does not merge entries with equal ids, so this one holds six. Removing that
    // id takes both copies and leaves four.
    twice.append(five[1]);
    CustomActionList withCopy(twice);
    withCopy.remove(five[1].id);
    EXPECT_EQ(withCopy.actions().size(), 4);
    withCopy.remove(QUuid::createUuid());
    EXPECT_EQ(withCopy.actions().size(), 4);
}

TEST(CustomActionList, RoundTripsThroughItsStoredForm) {
    // The first two entries set confirm against the default of their kind. Their round trip holds
    // only if the flag is written out and read back instead of being derived again.
    QList<CustomAction> input{
        CustomAction::make(QUuid::createUuid(), u"Pull"_s, u"arrow.down"_s, Kind::shell, u"git pull"_s, false),
        CustomAction::make(QUuid::createUuid(), u"Docs"_s, std::nullopt, Kind::open, u"https://example.com"_s, true),
        CustomAction::make(QUuid::createUuid(), u"Morning"_s, std::nullopt, Kind::shortcut, u"Morning"_s),
    };
    const CustomActionList list(input);
    const QJsonObject written = list.toJson().toObject();
    const QJsonObject first = written.value(u"actions"_s).toArray().first().toObject();
    // QJsonObject returns its keys in sorted order, so this comparison checks which keys are
    // written, not the order they were added in.
    EXPECT_EQ(first.keys(), (QStringList{u"confirm"_s, u"id"_s, u"kind"_s, u"symbol"_s, u"target"_s, u"title"_s}));
    // QUuid prints lower-case digits, while the stored form uses capitals without braces.
    EXPECT_EQ(first.value(u"id"_s).toString(), input[0].id.toString(QUuid::WithoutBraces).toUpper());

    const auto back = decodeList(json::toBytes(written));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, list);
}

TEST(CustomActionList, DecodingDropsBadElementsAndFillsDefaults) {
    const QByteArray stored = R"({"actions": [
        {"kind": "shell", "title": "Build", "target": "make"},
        {"kind": "applescript", "title": "Old", "target": "x"},
        {"kind": "open", "title": "  ", "target": "https://example.com"},
        {"title": "No kind", "target": "x"},
        {"kind": "open", "title": "Site", "target": "https://example.com", "confirm": "yes"},
        {"kind": "open", "title": "Bad id", "target": "https://example.com", "id": "not-a-uuid"},
        {"kind": "open", "title": "Site", "target": "https://example.com",
         "id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "symbol": null},
        7]})";
    // Two of the eight elements survive, the first and the seventh. A missing confirm, symbol or
    // id is filled in, and a null symbol counts as missing, but a value of the wrong type or form,
    // such as confirm "yes" or a malformed id, drops its whole element without failing the list.
    const auto decoded = decodeList(stored);
    ASSERT_TRUE(decoded.has_value());
    const auto& actions = decoded->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0].title, u"Build"_s);
    EXPECT_TRUE(actions[0].confirm);
    EXPECT_EQ(actions[0].symbol, u"terminal"_s);
    EXPECT_FALSE(actions[0].id.isNull());
    EXPECT_EQ(actions[1].id, QUuid(u"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"_s));
    EXPECT_FALSE(actions[1].confirm);
    EXPECT_EQ(actions[1].symbol, u"arrow.up.forward.app"_s);

    // A missing id is made up afresh at every reading.
    const QByteArray noId = R"({"actions": [{"kind": "shell", "title": "A", "target": "a"}]})";
    EXPECT_NE(decodeList(noId)->actions()[0].id, decodeList(noId)->actions()[0].id);
}

TEST(CustomActionList, DecodingCapsAtTwentyFourAndFailsOnlyForAWrongShape) {
    QJsonArray thirty;
    for (int i = 0; i < 30; ++i)
        thirty.append(QJsonObject{{u"kind"_s, u"shell"_s}, {u"title"_s, u"T%1"_s.arg(i)}, {u"target"_s, u"x"_s}});
    // The stored form gets the same cap as a list built in code: the first 24 are kept in order,
    // T0 to T23, and the surplus is dropped without an error.
    const auto capped = decodeList(json::toBytes(QJsonObject{{u"actions"_s, thirty}}));
    ASSERT_TRUE(capped.has_value());
    EXPECT_EQ(capped->actions().size(), 24);
    EXPECT_EQ(capped->actions().back().title, u"T23"_s);

    // A missing "actions" key reads as an empty list. An "actions" value that is not an array, or
    // a top level that is not an object, fails the whole decode.
    EXPECT_TRUE(decodeList("{}").has_value());
    EXPECT_TRUE(decodeList("{}")->actions().isEmpty());
    EXPECT_FALSE(decodeList(R"({"actions": {}})").has_value());
    EXPECT_FALSE(decodeList("[]").has_value());
}

}  // namespace
}  // namespace quillmoor
