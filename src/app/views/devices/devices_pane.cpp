/*
 * Joins the Bluetooth controller's headphones with the audio controller's outputs and shows them
 * as cards and rows. A change in either controller or in the curtain runs refresh(), which updates
 * the heading and the refresh button, then throws the body away and builds it again from what the
 * controllers hold now. Clicks only send commands to the controllers; the pane changes when they
 * report back. Body widgets live until the next refresh, so no member points to them.
 */
#include "app/views/devices/devices_pane.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtGui/QPixmap>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/views/devices/battery_gauge.h"
#include "app/controllers/audio/audio_device_controller.h"
#include "app/controllers/devices/bluetooth_devices_controller.h"
#include "app/ui/retired_widgets.h"
#include "app/ui/curtain_views.h"
#include "app/ui/module_chrome.h"
#include "app/ui/pane_chrome.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_symbols.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/surfaces.h"
#include "app/ui/view_environment.h"

namespace quillmoor {

using namespace Qt::StringLiterals;
namespace DT = QuillmoorTheme;

namespace {

QString devicesPaneText(const char* english) {
    return QCoreApplication::translate("Quillmoor", english);
}

QLabel* devicesPaneLabel(const QString& text, DT::Font font, const QColor& colour) {
    auto* label = new QLabel(text);
    label->setFont(DT::font(font));
    // QLabel guesses at rich text by default. Device names and error messages come from outside
    // the pane, so they are shown literally, even if they contain markup.
    label->setTextFormat(Qt::PlainText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

void clearDevicesBody(QVBoxLayout* body) {
    // A click on a card or row may lead back into refresh() while that button is still handling
    // it, so the body is cleared through this helper and not by deleting widgets directly.
    retireLayoutItems(body);
}

void openBluetoothSettings() {
    // The program is looked up again at each click, so the result reflects what is installed now;
    // with none found the click does nothing. Started detached, the settings window does not
    // depend on this process staying alive.
    if (const auto command = DevicesPane::bluetoothSettingsCommand())
        QProcess::startDetached(command->front(), command->mid(1));
}

}  // namespace

QString DevicesPane::status(const BluetoothDevicesController& devices, const Curtain& curtain) {
    const QList<BluetoothAudioDevice> connected = devices.connected();
    if (!connected.isEmpty()) {
        // The heading stays visible while the curtain is down, so the name goes through the
        // curtain first. Only the first connected device is named, however many there are.
        const QString name = curtain.text(connected.front().name, CurtainPane::devices).spoken().value_or(QString());
        return name + u" · connected"_s;
    }
    // The checking text is for the first lookup only. Once there has been an update, a later
    // refresh keeps the last known status on the line while it runs.
    if (devices.loading() && !devices.updatedAt())
        return devicesPaneText("Checking Bluetooth…");
    if (!devices.devices().isEmpty())
        return devicesPaneText("No headphones connected");
    return devicesPaneText("No headphones paired");
}

QList<std::pair<QString, std::optional<int>>> DevicesPane::gauges(const BluetoothAudioDevice& device) {
    QList<std::pair<QString, std::optional<int>>> result;
    // One known side is enough to show both: left 80 with no right gives Left 80 and Right "not
    // reported", and no Battery gauge. With neither side known there is a single gauge for the
    // main level, which may itself be empty.
    if (!device.left && !device.right) {
        result.append({devicesPaneText("Battery"), device.main});
    } else {
        result.append({devicesPaneText("Left"), device.left});
        result.append({devicesPaneText("Right"), device.right});
    }
    // AirPods get a Case gauge even when no case level has been reported; other devices get one
    // only with a level.
    if (device.caseLevel || device.isAirPods())
        result.append({devicesPaneText("Case"), device.caseLevel});
    return result;
}

std::optional<QStringList> DevicesPane::bluetoothSettingsCommand() {
    const QList<QStringList> candidates{{u"gnome-control-center"_s, u"bluetooth"_s},
                                        {u"blueman-manager"_s},
                                        {u"systemsettings"_s, u"kcm_bluetooth"_s}};
    // The order is the preference, and the first program found wins. The loop takes a copy of each
    // candidate because its first item is replaced by the full path, while the arguments after it
    // stay as they are.
    for (QStringList candidate : candidates) {
        const QString program = QStandardPaths::findExecutable(candidate.front());
        if (program.isEmpty())
            continue;
        candidate.front() = program;
        return candidate;
    }
    return std::nullopt;
}

DevicesPane::DevicesPane(BluetoothDevicesController& devices, AudioDeviceController& audio, QWidget* parent)
    : QWidget(parent), m_devices(devices), m_audio(audio) {
    setObjectName(u"modulePane-devices"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_refresh = QuillmoorButton::icon(u"arrow.clockwise"_s, 28, this);
    m_refresh->setObjectName(u"devicesRefresh"_s);
    m_refresh->setToolTip(devicesPaneText("Refresh battery"));
    m_refresh->setAccessibleName(devicesPaneText("Refresh battery"));
    connect(m_refresh, &QAbstractButton::clicked, this, [this] { m_devices.refresh(); });
    //: The Devices pane's title.
    m_header = new PaneHeader({devicesPaneText("Headphones"), {}}, iconButtonSlot(m_refresh, true), this);
    layout->addWidget(m_header);
    m_curtain.addNotice(layout);
    m_body = new QVBoxLayout;
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(0);
    layout->addLayout(m_body, 1);

    // Connected only now because refresh() writes to the header, the refresh button and the body
    // layout, which must all exist. The direct call at the end fills the pane without waiting for
    // a first signal.
    connect(&m_devices, &BluetoothDevicesController::changed, this, &DevicesPane::refresh);
    connect(&m_audio, &AudioDeviceController::changed, this, &DevicesPane::refresh);
    m_curtain.follow([this] { refresh(); });
    refresh();
}

QWidget* DevicesPane::emptyState() {
    const bool canOpen = bluetoothSettingsCommand().has_value();
    // Without a known settings program there is no action title, so the card does not offer to
    // open something that cannot be opened.
    const std::optional<QString> action =
        canOpen ? std::optional(devicesPaneText("Open Bluetooth settings")) : std::nullopt;
    // The order of the checks decides the message: a running lookup hides an earlier error, and
    // the pairing advice appears only when there is neither.
    if (m_devices.loading())
        return new ModuleEmptyState(u"airpodspro"_s, devicesPaneText("Looking for your headphones…"));
    if (const auto& error = m_devices.lastError())
        return new ModuleEmptyState(u"airpodspro"_s, *error, action, openBluetoothSettings);
    return new ModuleEmptyState(u"airpodspro"_s,
                                devicesPaneText("Pair headphones in your desktop’s Bluetooth settings, "
                                                "and they’ll appear here with their battery."),
                                action, openBluetoothSettings);
}

QWidget* DevicesPane::hero(const BluetoothAudioDevice& device, bool hidden) {
    auto* card = new QuillmoorSurface(14);
    card->setObjectName(u"devicesCard-"_s + device.address);
    auto* stack = new QVBoxLayout(card);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(16);

    // The two controllers are joined by device name, and the first output with an equal name is
    // taken. Without a match the card says "Connected" and offers no routing button.
    std::optional<AudioDevice> output;
    for (const AudioDevice& candidate : m_audio.outputs()) {
        if (candidate.name == device.name) {
            output = candidate;
            break;
        }
    }
    // Playing means that the matched output is the default one; whether sound is coming out at
    // this moment is not checked.
    const bool playing = output && output->id == m_audio.defaultOutput();

    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    auto* symbol = new QLabel;
    symbol->setFixedSize(36, 36);
    symbol->setAlignment(Qt::AlignCenter);
    symbol->setPixmap(QPixmap::fromImage(
        QuillmoorSymbols::image(device.symbol(), 22, DT::text(), card->devicePixelRatioF())));
    top->addWidget(symbol, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    // Only the name is replaced under the curtain. The state, the buttons and the gauges stay
    // usable.
    if (hidden) {
        texts->addWidget(new CurtainBar(Curtain::placeholder()), 0, Qt::AlignLeft);
    } else {
        auto* name = devicesPaneLabel(device.name, DT::Font::headline, DT::text());
        name->setObjectName(u"devicesCardName"_s);
        texts->addWidget(name);
    }
    auto* state = devicesPaneLabel(playing ? devicesPaneText("Playing audio") : devicesPaneText("Connected"),
                                   DT::Font::callout, DT::secondary());
    state->setObjectName(u"devicesCardState"_s);
    texts->addWidget(state);
    top->addLayout(texts);
    top->addStretch(1);
    top->addSpacing(8);
    if (output && !playing) {
        auto* use = QuillmoorButton::action(devicesPaneText("Use for audio"));
        use->setObjectName(u"devicesUseForAudio"_s);
        // The handler needs its own copy of the id, since the matched output is a local that is
        // gone by the time of a click.
        const quint32 id = output->id;
        connect(use, &QAbstractButton::clicked, this, [this, id] { m_audio.setDefault(id, false); });
        top->addWidget(use, 0, Qt::AlignVCenter);
    }
    auto* disconnect = new QuillmoorTextButton(devicesPaneText("Disconnect"));
    disconnect->setObjectName(u"devicesDisconnect"_s);
    // The device is captured by value: the controller's list may have changed by the time of the
    // click, and the parameter is only a reference into it.
    connect(disconnect, &QAbstractButton::clicked, this, [this, device] { m_devices.disconnectDevice(device); });
    top->addWidget(disconnect, 0, Qt::AlignVCenter);
    stack->addLayout(top);

    auto* gaugeRow = new QHBoxLayout;
    gaugeRow->setSpacing(0);
    // Equal stretch gives the gauges equal widths, so two or three of them spread evenly across
    // the card.
    for (const auto& [label, level] : gauges(device))
        gaugeRow->addWidget(new BatteryGauge(label, level), 1);
    stack->addLayout(gaugeRow);
    return card;
}

QWidget* DevicesPane::pairedRow(const BluetoothAudioDevice& device) {
    // One connection is made at a time. While A is connecting, A's button reads "Connecting…" and
    // B's still reads "Connect", but both are disabled.
    const bool thisOne = m_devices.connecting() == device.address;
    auto* button = QuillmoorButton::action(thisOne ? devicesPaneText("Connecting…") : devicesPaneText("Connect"));
    button->setObjectName(u"devicesConnect-"_s + device.address);
    button->setEnabled(!m_devices.connecting());
    connect(button, &QAbstractButton::clicked, this, [this, device] { m_devices.connectDevice(device); });
    auto* row = new ModuleRow(ModuleRow::Content{device.symbol(), device.name, devicesPaneText("Not connected"), false,
                                                 DT::secondary(), CurtainPane::devices},
                              button);
    row->setObjectName(u"devicesPaired-"_s + device.address);
    return row;
}

void DevicesPane::refresh() {
    const Curtain& curtain = ViewContext::of(this).environment().curtain;
    const bool hidden = m_curtain.hides();
    // The heading and the button are updated before the body because the empty case returns early
    // and needs them too.
    m_header->setHeading({devicesPaneText("Headphones"), status(m_devices, curtain)});
    m_refresh->setEnabled(!m_devices.loading());

    clearDevicesBody(m_body);
    if (m_devices.devices().isEmpty()) {
        m_body->addWidget(emptyState(), 1);
        return;
    }
    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(20);
    QList<BluetoothAudioDevice> paired;
    // Connected devices go straight into the stack while the others are collected, so the cards
    // come above the rows and both groups keep the controller's order.
    for (const BluetoothAudioDevice& device : m_devices.devices()) {
        if (device.connected)
            stack->addWidget(hero(device, hidden));
        else
            paired.append(device);
    }
    if (!paired.isEmpty()) {
        auto* section = new QWidget;
        section->setObjectName(u"devicesPaired"_s);
        auto* rows = new QVBoxLayout(section);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(8);
        rows->addWidget(new ModuleSectionLabel(devicesPaneText("Paired"), std::nullopt, nullptr, section));
        for (const BluetoothAudioDevice& device : paired)
            rows->addWidget(pairedRow(device));
        stack->addWidget(section);
    }
    // Reached only with at least one known device; with none, emptyState() carries the error.
    // Under the curtain the message is replaced by a bar, as a name is.
    if (const auto& error = m_devices.lastError()) {
        if (hidden) {
            stack->addWidget(new CurtainBar(Curtain::placeholder()), 0, Qt::AlignLeft);
        } else {
            auto* label = devicesPaneLabel(*error, DT::Font::callout, DT::danger());
            label->setObjectName(u"devicesError"_s);
            label->setWordWrap(true);
            stack->addWidget(label);
        }
    }
    // Takes up the spare height, so that a short list stays at the top instead of being spread
    // out.
    stack->addStretch(1);
    m_body->addWidget(new ModuleScroll(content), 1);
}

}  // namespace quillmoor

#include "moc_devices_pane.cpp"
