#include "app/settings_pages/privacy_settings_groups.h"

#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtGui/QPainter>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/controllers/curtain/share_state_monitor.h"
#include "app/platform/own_pasteboard.h"
#include "app/ui/quillmoor_settings_group.h"
#include "app/ui/settings_notes.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_switch.h"
#include "app/ui/settings_card_parts.h"
#include "core/curtain/share_state.h"

namespace quillmoor::PrivacySettingsGroups {

using SettingsNotes::note;
using SettingsNotes::text;
using SettingsCards::addLeading;
using SettingsCards::card;

namespace {

// The configuration block: code font on the canvas colour, corners of 6.
class McpConfigurationBlock : public QLabel {
public:
    explicit McpConfigurationBlock(const QString& value, QWidget* parent) : QLabel(value, parent) {
        setFont(QuillmoorTheme::font(QuillmoorTheme::Font::code));
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setContentsMargins(12, 12, 12, 12);
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, QuillmoorTheme::text());
        setPalette(palette);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QuillmoorTheme::canvas());
            painter.drawRoundedRect(QRectF(rect()), 6, 6);
        }
        QLabel::paintEvent(event);
    }
};


}  // namespace

QWidget* localMcpTools(QuillmoorStore& store, bool diagnostic) {
    QWidget* body = SettingsNotes::column(10);
    auto* toggle = new QuillmoorSwitch(text("Enable status tools"), store.mcpEnabled(), body);
    toggle->setObjectName(QString::fromLatin1(kMcpSwitch));
    addLeading(body, toggle);
    body->layout()->addWidget(
        note(text("Let an agent read Quillmoor's machine health and session summaries, or show a short notch card."), body));
    QWidget* more = SettingsNotes::column(10, body);
    auto* configuration = new McpConfigurationBlock(store.mcpConfiguration(), more);
    configuration->setObjectName(QString::fromLatin1(kMcpConfiguration));
    more->layout()->addWidget(configuration);
    auto* copy = QuillmoorButton::action(text("Copy configuration"), false, false, more);
    copy->setObjectName(QString::fromLatin1(kMcpCopy));
    static_cast<QVBoxLayout*>(more->layout())->addWidget(copy, 0, Qt::AlignLeft);
    more->layout()->addWidget(
        note(text("Add the configuration to a compatible client on this computer. Prompt history stays private."), more));
    body->layout()->addWidget(more);
    const auto follow = [&store, toggle, more, configuration] {
        if (toggle->isChecked() != store.mcpEnabled()) {
            toggle->setChecked(store.mcpEnabled());
        }
        more->setVisible(store.mcpEnabled());
        // Computed afresh: a moved installation names its new place.
        configuration->setText(store.mcpConfiguration());
    };
    follow();
    QObject::connect(toggle, &QAbstractButton::clicked, &store, [&store](bool on) { store.setMcpEnabled(on); });
    QObject::connect(&store, &QuillmoorStore::changed, body, follow);
    QObject::connect(copy, &QAbstractButton::clicked, body, [&store, diagnostic] {
        if (diagnostic)
            return;
        // The clipboard history skips this write of the app's own.
        OwnPasteboard::writeText(store.mcpConfiguration());
    });
    return card("Local MCP tools", body, "settings.mcp");
}

QWidget* screenSharing() {
    QWidget* body = SettingsNotes::column(10);
    auto* toggle = new QuillmoorSwitch(text("Hide from captures"), false, body);
    toggle->setObjectName(QString::fromLatin1(kHideFromCaptures));
    toggle->setEnabled(false);
    addLeading(body, toggle);
    body->layout()->addWidget(note(text("This desktop can’t keep a window out of screenshots or screen recordings, "
                                        "so Quillmoor shows up in captures like any other app."),
                                   body));
    return card("Screen sharing", body, "settings.screenSharing");
}

QWidget* callsAndShares(ShareStateMonitor& curtain) {
    QWidget* body = SettingsNotes::column(10);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(SettingsNotes::label(text("In the notch"), QuillmoorTheme::Font::body, QuillmoorTheme::text(), body), 1);
    auto* picker = new QComboBox(body);
    picker->setObjectName(QString::fromLatin1(kCurtainPicker));
    picker->setAccessibleName(text("In the notch"));
    picker->setFont(QuillmoorTheme::font(QuillmoorTheme::Font::control));
    for (CurtainSetting setting : kAllCurtainSettings)
        picker->addItem(title(setting), static_cast<int>(setting));  // shown verbatim
    row->addWidget(picker);
    static_cast<QVBoxLayout*>(body->layout())->addLayout(row);
    body->layout()->addWidget(
        note(text("Your desktop doesn’t tell apps when your screen is shared. Quillmoor treats it as a call or share "
                  "while another app uses the microphone or camera, while a display is mirrored, and while "
                  "Quillmoor records the screen or Prompter runs."),
             body));
    body->layout()->addWidget(
        note(text("Recordings that use neither the microphone nor the camera, such as a screenshot tool or OBS, "
                  "aren’t noticed. Turn on Hide details now before you share or record."),
             body));
    auto* manual = new QuillmoorSwitch(text("Hide details now"), curtain.hideDetailsNow(), body);
    manual->setObjectName(QString::fromLatin1(kHideDetailsNow));
    addLeading(body, manual);
    const auto follow = [&curtain, picker, manual] {
        const QSignalBlocker quietPicker(picker);
        picker->setCurrentIndex(picker->findData(static_cast<int>(curtain.setting())));
        manual->setChecked(curtain.hideDetailsNow());
    };
    follow();
    QObject::connect(picker, &QComboBox::currentIndexChanged, &curtain, [&curtain, picker](int index) {
        if (index >= 0)
            curtain.setSetting(static_cast<CurtainSetting>(picker->itemData(index).toInt()));
    });
    QObject::connect(manual, &QAbstractButton::clicked, &curtain, [&curtain](bool on) { curtain.setHideDetailsNow(on); });
    QObject::connect(&curtain, &ShareStateMonitor::changed, body, follow);
    return card("During calls and shares", body, "settings.callsAndShares");
}

QWidget* dataDestinations(const std::optional<QString>& updateHost) {
    QWidget* body = SettingsNotes::column(10);
    body->layout()->addWidget(SettingsNotes::headingLabel(QStringLiteral("network"), text("Network requests"), body));
    // Only what this build sends: no update line without a feed.
    if (updateHost && !updateHost->isEmpty())
        body->layout()->addWidget(note(text("Updates: Quillmoor checks") + u' ' + *updateHost + u' ' +
                                           text("for updates once a day, unless you turn that off in General."),
                                       body));
    body->layout()->addWidget(
        note(text("Weather: your town’s coordinates go to MET Norway, which also sees your IP address."), body));
    body->layout()->addWidget(note(text("Plan my day transcribes on this computer."), body));
    body->layout()->addWidget(note(text("Connections: if you add a Mixpanel service account, Quillmoor uses it to read "
                                        "your project’s stats from Mixpanel."),
                                   body));
    body->layout()->addWidget(note(text("Machine readings and agent sessions travel over your own Tailscale and SSH "
                                        "connections. Clipboard history, notes drafts and focus history are stored on "
                                        "this computer."),
                                   body));
    return card("Where your data goes", body, "settings.dataDestinations");
}

QWidget* onThisComputer() {
    QWidget* body = SettingsNotes::column(10);
    body->layout()->addWidget(
        SettingsNotes::headingLabel(QStringLiteral("lock"), text("A bounded local activity history"), body));
    body->layout()->addWidget(note(text("Readings and lifecycle events support trends and your weekly recap. That "
                                        "history does not save dictated audio or prompt text."),
                                   body));
    return card("On this computer", body, "settings.onThisMac");
}

QWidget* permissions(bool diagnostic, std::function<void()> openPrivacy) {
    QWidget* body = SettingsNotes::column(10);
    body->layout()->addWidget(note(text("Quillmoor requests location when you use the location button, and uses "
                                        "the microphone only while you dictate."),
                                   body));
    body->layout()->addWidget(note(text("Quillmoor reads Codex and Claude session logs, on this computer or over SSH, for "
                                        "titles, turn state and plan usage only. Prompts, replies beyond a one-line "
                                        "preview, and tool inputs are not stored."),
                                   body));
    if (openPrivacy) {
        auto* open = QuillmoorButton::action(text("Open privacy settings"), false, false, body);
        open->setObjectName(QString::fromLatin1(kOpenPrivacySettings));
        static_cast<QVBoxLayout*>(body->layout())->addWidget(open, 0, Qt::AlignLeft);
        QObject::connect(open, &QAbstractButton::clicked, body, [diagnostic, openPrivacy] {
            if (!diagnostic)
                openPrivacy();
        });
    }
    return card("Your permissions", body, "settings.permissions");
}

std::function<void()> systemPrivacySettings() {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("gnome-control-center"));
    if (program.isEmpty())
        return {};
    return [program] { QProcess::startDetached(program, {QStringLiteral("privacy")}); };
}

}  // namespace quillmoor::PrivacySettingsGroups
