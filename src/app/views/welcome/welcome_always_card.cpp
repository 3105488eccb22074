/*
 * Builds the card as a pure reflection of WelcomeFlow and the shortcut registry: rebuild() empties
 * the column and lays out the header, login row, shortcut row and privacy note from their current
 * values. The buttons and the switch write no state of the card; they call WelcomeFlow. Its
 * changed signal, or that of ShortcutCenter, then brings rebuild() round again through the event
 * loop. Both row pointers are replaced on each pass, so a pointer taken from an accessor is good
 * only until the next rebuild.
 */
#include "app/views/welcome/welcome_always_card.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/controllers/modules/module_center.h"
#include "app/controllers/shortcuts/shortcut_center.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/retired_widgets.h"
#include "app/ui/module_chrome.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_switch.h"
#include "app/ui/quillmoor_theme.h"
#include "app/controllers/updates/update_controller.h"
#include "app/ui/surfaces.h"
#include "app/store/welcome/welcome_flow.h"
#include "app/views/welcome/welcome_header.h"
#include "core/shortcuts/key_codes.h"

namespace quillmoor {

namespace {

// Looks the text up in the "Quillmoor" context at the time of the call; Qt hands back the source
// text itself when no translation is installed. Placeholders such as %1 are filled in afterwards,
// so a translation is free to move them.
QString alwaysText(const char* source) {
    return QCoreApplication::translate("Quillmoor", source);
}

// Both rows of the card take their content from here, which keeps their tint the same. The symbol
// is read as Latin-1, so it has to be a plain ASCII name; title and detail arrive already
// translated and are moved in.
ModuleRow::Content alwaysRow(const char* symbol, QString title, QString detail) {
    ModuleRow::Content content;
    content.symbol = QString::fromLatin1(symbol);
    content.title = std::move(title);
    content.curtainSafeDetail = std::move(detail);
    content.tint = QuillmoorTheme::text();
    return content;
}

}  // namespace

// The column has to be installed before rebuild() first runs, because rebuild() casts layout()
// without checking it. Two sources are followed: the flow for the choices made here, and the
// shortcut center for a binding recorded or cleared elsewhere.
WelcomeAlwaysCard::WelcomeAlwaysCard(QuillmoorStore& store, WelcomeFlow& flow, QWidget* parent)
    : QWidget(parent), m_store(store), m_flow(flow) {
    setObjectName(QStringLiteral("welcomeAlwaysCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    // Queued: a button of the card may be what changed the flow.
    connect(&m_flow, &WelcomeFlow::changed, this, &WelcomeAlwaysCard::rebuild, Qt::QueuedConnection);
    connect(&m_store.modules().shortcuts(), &ShortcutCenter::changed, this, &WelcomeAlwaysCard::rebuild,
            Qt::QueuedConnection);
    rebuild();
}

// Starts from nothing each time instead of patching widgets, so no row can keep text from an
// earlier state. Everything it adds is parented to the card or to a widget inside it.
void WelcomeAlwaysCard::rebuild() {
    auto* column = static_cast<QVBoxLayout*>(layout());
    // The old rows, notes and nested layouts must leave the column first, or the new ones would be
    // appended beneath them.
    retireLayoutItems(column);
    //: Status of the welcome's last card.
    column->addWidget(new WelcomeHeader(WelcomeFlow::stepTitle(WelcomeTour::Step::always),
                                        alwaysText("Ready whenever an agent needs you"), m_flow, false, this));

    // Open at login.
    const std::optional<WelcomeFlow::LoginChoice> choice = m_flow.loginChoice();
    // Ends up as a pair of buttons or as a switch, depending on whether a choice exists; the row
    // below takes either one as its trailing widget.
    QWidget* loginTrailing = nullptr;
    QString loginDetail;
    // An empty optional means the question is still open, which differs from a recorded no: the
    // first gets two buttons of equal weight, the second gets a switch that is off.
    if (!choice) {
        loginDetail = alwaysText("Quillmoor can only tell you about your agents while it’s open. Done or Return "
                                 "without a choice counts as No thanks.");
        loginTrailing = new QWidget(this);
        auto* buttons = new QHBoxLayout(loginTrailing);
        buttons->setContentsMargins(0, 0, 0, 0);
        buttons->setSpacing(8);
        auto* no = QuillmoorButton::action(alwaysText("No thanks"), false, false, loginTrailing);
        no->setObjectName(QStringLiteral("welcomeLoginNo"));
        auto* yes = QuillmoorButton::action(alwaysText("Open at login"), false, false, loginTrailing);
        yes->setObjectName(QStringLiteral("welcomeLoginYes"));
        // The flow is the context object, so the connection ends with it. The lambda reads the
        // flow through the card, which is sound because the button is a descendant of the card and
        // goes when the card goes.
        connect(no, &QAbstractButton::clicked, &m_flow, [this] { m_flow.chooseLogin(false); });
        connect(yes, &QAbstractButton::clicked, &m_flow, [this] { m_flow.chooseLogin(true); });
        buttons->addWidget(no);
        buttons->addWidget(yes);
    } else {
        // From here the choice is known, and the switch starts in the position that matches it.
        // The state is passed to the constructor, before toggled is connected, so building the
        // switch does not count as a new choice.
        const bool open = *choice == WelcomeFlow::LoginChoice::openAtLogin;
        // A problem reported by the flow is shown only while the switch is off, and then takes the
        // place of the usual sentence about restarts. With the choice at openAtLogin the problem
        // is not consulted.
        loginDetail = open ? alwaysText("Quillmoor opens quietly when you log in")
                           : m_flow.loginProblem().value_or(
                                 alwaysText("Quillmoor won’t open by itself after a restart. Change it any time in "
                                            "Settings → General."));
        auto* toggle = new QuillmoorSwitch(alwaysText("Open at login"), open, this);
        toggle->setObjectName(QStringLiteral("welcomeLoginSwitch"));
        // The queued call captures the flow's address and not the card, so it still works if the
        // card is destroyed before the event loop reaches it. Being queued on the flow, it is
        // dropped if the flow itself goes first.
        connect(toggle, &QAbstractButton::toggled, &m_flow, [this](bool on) {
            // Rebuilding replaces the switch: do it after its signal has returned.
            QMetaObject::invokeMethod(&m_flow, [flow = &m_flow, on] { flow->chooseLogin(on); }, Qt::QueuedConnection);
        });
        loginTrailing = toggle;
    }
    //: The welcome's row about opening the app at login.
    m_loginRow = new ModuleRow(alwaysRow("power", alwaysText("Start at login"), loginDetail), loginTrailing, this);
    m_loginRow->setObjectName(QStringLiteral("welcomeLoginRow"));
    column->addWidget(m_loginRow);
    // XDG autostart never waits for an approval, so no Login Items note follows.

    // The open shortcut.
    const ShortcutRegistry& registry = m_store.modules().shortcuts().registry();
    QString title, detail;
    QWidget* shortcutTrailing = nullptr;
    // The order of the cases matters: a shortcut that is really bound wins, even if the suggestion
    // was declined earlier. Only with no binding and no refusal does the card offer the
    // suggestion, and only that case has trailing buttons; the other two pass null to the row.
    if (registry.bindings.contains(ShortcutAction::openQuillmoor)) {
        //: %1 is the shortcut, for example Ctrl+Alt+Shift+Space.
        title = alwaysText("%1 opens Quillmoor").arg(KeyCodes::linuxDescription(registry.bindings.value(ShortcutAction::openQuillmoor)));
        detail = alwaysText("From any app. Esc closes it.");
    } else if (m_flow.shortcutDeclined()) {
        title = alwaysText("No shortcut to open Quillmoor");
        detail = alwaysText("Record one any time in Settings → General");
    } else {
        //: %1 is the suggested shortcut, for example Ctrl+Alt+Shift+Space.
        title = alwaysText("Use %1 to open Quillmoor").arg(KeyCodes::linuxDescription(KeyCombo::openSuggestion()));
        // A message from the flow, when there is one, replaces the standing explanation, while the
        // buttons stay so that the user can choose again.
        detail = m_flow.shortcutMessage().value_or(alwaysText("From any app. Nothing is set until you choose Use."));
        shortcutTrailing = new QWidget(this);
        auto* buttons = new QHBoxLayout(shortcutTrailing);
        buttons->setContentsMargins(0, 0, 0, 0);
        buttons->setSpacing(8);
        auto* notNow = new QuillmoorTextButton(alwaysText("Not now"), shortcutTrailing);
        notNow->setObjectName(QStringLiteral("welcomeShortcutNotNow"));
        auto* use = QuillmoorButton::action(alwaysText("Use"), true, false, shortcutTrailing);
        use->setObjectName(QStringLiteral("welcomeShortcutUse"));
        // Neither button touches the row. The new text appears once WelcomeFlow::changed or
        // ShortcutCenter::changed has led to a rebuild.
        connect(notNow, &QAbstractButton::clicked, &m_flow, &WelcomeFlow::declineShortcut);
        connect(use, &QAbstractButton::clicked, &m_flow, &WelcomeFlow::useSuggestedShortcut);
        buttons->addWidget(notNow);
        buttons->addWidget(use);
    }
    m_shortcutRow = new ModuleRow(alwaysRow("keyboard", title, detail), shortcutTrailing, this);
    m_shortcutRow->setObjectName(QStringLiteral("welcomeShortcutRow"));
    column->addWidget(m_shortcutRow);

    QLabel* both = welcomeNote(alwaysText("Both choices can be changed later in Settings → General."),
                               QuillmoorTheme::tertiary(), this);
    both->setContentsMargins(40, 0, 0, 0);
    column->addWidget(both);
    // "Hidden from most captures" is never shown: X11 cannot keep windows out of captures.
    column->addStretch(1);

    // The stretch before this line takes the spare height, which keeps the privacy note at the
    // bottom of the card however tall the rows above are.
    auto* privacy = new QHBoxLayout();
    privacy->setContentsMargins(0, 0, 0, 12);
    privacy->setSpacing(6);
    // Aligned to the top so that the lock stays beside the first line when the note is taller than
    // the symbol.
    privacy->addWidget(new SymbolView(QStringLiteral("lock"), 13, QuillmoorTheme::secondary(), this), 0, Qt::AlignTop);
    // Names only what this copy contacts: updates only when it checks for them.
    QLabel* note = welcomeNote(UpdateController::checkedUpdateHost().has_value()
                                   ? alwaysText("Quillmoor reads each session's title, status and latest line, and "
                                                "keeps them on this computer. It goes online only for weather, updates and "
                                                "the connections you add.")
                                   : alwaysText("Quillmoor reads each session's title, status and latest line, and "
                                                "keeps them on this computer. It goes online only for weather and the "
                                                "connections you add."),
                               QuillmoorTheme::secondary(), this);
    note->setObjectName(QStringLiteral("welcomePrivacyNote"));
    // The stretch factor gives the note all the width that the lock leaves over.
    privacy->addWidget(note, 1);
    column->addLayout(privacy);
}

}  // namespace quillmoor

#include "moc_welcome_always_card.cpp"
