/*
 * Builds a settings card whose switch mirrors a flag in the store and whose lower part, the
 * configuration text and a copy button, is visible only while that flag is on. State lives in the
 * store alone: a click writes to it, its changed signal runs one follow-up function, and that
 * function brings the widgets back in line. The store is captured by reference, so it has to
 * outlive the card.
 */
#include "app/views/mcp/mcp_settings_group.h"

#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/platform/own_pasteboard.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_switch.h"
#include "app/ui/quillmoor_settings_group.h"
#include "app/ui/settings_card_parts.h"
#include "app/ui/settings_notes.h"

namespace quillmoor::McpSettingsGroup {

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
        // Plain text stops QLabel from guessing at rich text, so angle brackets or ampersands in
        // the configuration appear literally.
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setContentsMargins(12, 12, 12, 12);
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, QuillmoorTheme::text());
        setPalette(palette);
    }

protected:
    // Background first, text second. The inner braces end the painter before QLabel::paintEvent
    // opens its own, since a widget can have only one active painter at a time.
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
    // Pulls every store-dependent widget from the store, so it can run after any change, whatever
    // caused it.
    const auto follow = [&store, toggle, more, configuration] {
        // Skips a redundant setChecked when the switch already agrees, as it does after the user's
        // own click.
        if (toggle->isChecked() != store.mcpEnabled()) {
            toggle->setChecked(store.mcpEnabled());
        }
        more->setVisible(store.mcpEnabled());
        // Computed afresh: a moved installation names its new place.
        configuration->setText(store.mcpConfiguration());
    };
    // Run once by hand, because the changed signal only covers later changes and the lower part
    // must start with the right visibility.
    follow();
    // Uses clicked, not toggled: setChecked in the follow-up does not emit clicked, so a change
    // coming from the store is not written back to it.
    QObject::connect(toggle, &QAbstractButton::clicked, &store, [&store](bool on) { store.setMcpEnabled(on); });
    // With body as context, the connection ends when body is destroyed, before the captured
    // widgets could be used again.
    QObject::connect(&store, &QuillmoorStore::changed, body, follow);
    QObject::connect(copy, &QAbstractButton::clicked, body, [&store, diagnostic] {
        if (diagnostic)
            return;
        // The clipboard history skips this write of the app's own.
        OwnPasteboard::writeText(store.mcpConfiguration());
    });
    return card("Local MCP tools", body, "settings.mcp");
}

}  // namespace quillmoor::McpSettingsGroup
