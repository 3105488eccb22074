/*
 * Builds the settings card that controls when details are hidden during calls and shares. The
 * monitor holds the values, and the picker and switch only mirror them. A user's choice goes to
 * the monitor, whose change signal runs `follow` to bring both controls back in line, so changes
 * made elsewhere show up too.
 */
#include "app/views/curtain/curtain_settings_group.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/controllers/curtain/share_state_monitor.h"
#include "app/ui/quillmoor_switch.h"
#include "app/ui/quillmoor_settings_group.h"
#include "app/ui/settings_card_parts.h"
#include "app/ui/settings_notes.h"
#include "core/curtain/share_state.h"

namespace quillmoor::CurtainSettingsGroup {

using SettingsNotes::note;
using SettingsNotes::text;
using SettingsCards::addLeading;
using SettingsCards::card;

QWidget* callsAndShares(ShareStateMonitor& curtain) {
    QWidget* body = SettingsNotes::column(10);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(SettingsNotes::label(text("In the notch"), QuillmoorTheme::Font::body, QuillmoorTheme::text(), body), 1);
    auto* picker = new QComboBox(body);
    picker->setObjectName(QString::fromLatin1(kCurtainPicker));
    picker->setAccessibleName(text("In the notch"));
    picker->setFont(QuillmoorTheme::font(QuillmoorTheme::Font::control));
    // Each entry carries its setting as item data, so lookups don't depend on the order of the
    // list.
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
        // Without the blocker, setting the index would emit currentIndexChanged and write the
        // value straight back to the monitor. The switch needs none, because setChecked does not
        // emit clicked.
        const QSignalBlocker quietPicker(picker);
        picker->setCurrentIndex(picker->findData(static_cast<int>(curtain.setting())));
        manual->setChecked(curtain.hideDetailsNow());
    };
    follow();
    QObject::connect(picker, &QComboBox::currentIndexChanged, &curtain, [&curtain, picker](int index) {
        // A combo box reports -1 when nothing is selected, and that index has no setting to store.
        if (index >= 0)
            curtain.setSetting(static_cast<CurtainSetting>(picker->itemData(index).toInt()));
    });
    QObject::connect(manual, &QAbstractButton::clicked, &curtain, [&curtain](bool on) { curtain.setHideDetailsNow(on); });
    // With the body as context the connection ends when the body is destroyed, so `follow` can't
    // reach deleted controls.
    QObject::connect(&curtain, &ShareStateMonitor::changed, body, follow);
    return card("During calls and shares", body, "settings.callsAndShares");
}

}  // namespace quillmoor::CurtainSettingsGroup
