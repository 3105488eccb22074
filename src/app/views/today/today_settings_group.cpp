/*
 * Builds a settings panel whose controls write to a shared controller and are refreshed from it.
 * The constructor creates the controls, connects them, then runs fillVoices() and sync() in that
 * order, because sync() decides visibility from the text that fillVoices() sets. User changes go
 * straight to the controller, and its changed signal leads back to sync(). The flag m_syncing is
 * raised while code moves the controls, so those moves are not written back as user choices.
 * Without an injected voice source, the voice list comes from a worker thread and reaches
 * showVoices() on the main thread.
 */
#include "app/views/today/today_settings_group.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtWidgets/QApplication>
#include <QtTextToSpeech/QTextToSpeech>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/controllers/today/day_plan_voices.h"
#include "app/controllers/today/day_plan_voice_controller.h"
#include "app/platform/thread_names.h"
#include "app/ui/plain_label.h"
#include "app/ui/quillmoor_switch.h"
#include "app/ui/quillmoor_theme.h"
#include "core/today/day_plan_interpreters.h"

namespace quillmoor {

using namespace Qt::StringLiterals;

namespace {

// The context "Quillmoor" must match the one in the translation files, or the English text is
// shown unchanged.
QString dayPlanSettingsText(const char* english) {
    return QCoreApplication::translate("Quillmoor", english);
}

// Both bounds are included when they lie a multiple of 30 apart: 240 to 660 gives 240, 270 and so
// on up to 660, which is 15 entries. A first value above the last gives an empty list.
QList<int> halfHours(int first, int last) {
    QList<int> options;
    for (int minutes = first; minutes <= last; minutes += 30)
        options.append(minutes);
    return options;
}

QLabel* dayPlanNote(const QString& content, QWidget* parent) {
    QLabel* note = plainLabel(content, QuillmoorTheme::font(QuillmoorTheme::Font::caption), QuillmoorTheme::secondary(),
                              parent);
    // The notes are whole sentences, so they wrap instead of forcing the panel to the width of one
    // long line.
    note->setWordWrap(true);
    return note;
}

QComboBox* dayPlanPicker(const QString& name, QWidget* parent) {
    auto* picker = new QComboBox(parent);
    picker->setObjectName(name);
    picker->setFont(QuillmoorTheme::font(QuillmoorTheme::Font::control));
    // The picker follows the width of its contents, which matters for the voice list because it is
    // refilled after the panel is built.
    picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return picker;
}

// Creates a speech engine, reads its voices and destroys it again, all on the calling thread. This
// may block while a speech server starts, so fillVoices() runs it on a worker. An empty engine
// name gives an empty list without creating an engine.
QList<QVoice> engineVoices() {
    const QString name = DayPlanVoices::preferredEngine();
    if (name.isEmpty())
        return {};
    QTextToSpeech engine(name);
    return DayPlanVoices::available(engine);
}

}  // namespace

QList<int> TodaySettingsGroup::startOptions() {
    return halfHours(240, 660);
}

QList<int> TodaySettingsGroup::endOptions() {
    return halfHours(480, 840);
}

// Splits minutes after midnight into hours and minutes with leading zeros: 270 gives 4 and 30, so
// "04:30". The format is fixed and does not follow the locale.
QString TodaySettingsGroup::timeLabel(int minutes) {
    return QString::asprintf("%02d:%02d", minutes / 60, minutes % 60);
}

// The interpreter's name is looked up when the note is built; the constructor does that once, and
// sync() does not refresh it.
QString TodaySettingsGroup::transcriptionNote() {
    return u"Answers are transcribed on this computer. Install more voices for speech-dispatcher from your distribution’s "
           u"packages. "_s +
           u"Answers are tidied with "_s + DayPlanInterpreters::preferredName() +
           u", and nothing is saved until you confirm."_s;
}

// An empty voices or engines function is a valid argument: fillVoices() tests each one and falls
// back to Qt's speech classes. The planner is held by reference and must outlive the group.
TodaySettingsGroup::TodaySettingsGroup(DayPlanVoiceController& planner, std::function<QList<QVoice>()> voices,
                                           QWidget* parent, std::function<QStringList()> engines)
    //: Title of the day-plan settings group.
    : QuillmoorSettingsGroup(dayPlanSettingsText("Plan my day"), new QWidget, parent),
      m_planner(planner),
      m_voices(std::move(voices)),
      m_engines(std::move(engines)) {
    setObjectName(u"settings.dayPlan"_s);
    QWidget* body = content();
    auto* layout = contentColumn(10);

    //: Day-plan settings switch.
    m_speak = new QuillmoorSwitch(dayPlanSettingsText("Speak the questions"), planner.speakQuestions(), body);
    m_speak->setObjectName(u"settings.dayPlan.speak"_s);
    layout->addWidget(m_speak);

    // The label and picker share one row widget, so sync() can hide both with a single call.
    m_voiceRow = new QWidget(body);
    auto* voiceRow = new QHBoxLayout(m_voiceRow);
    voiceRow->setContentsMargins(0, 0, 0, 0);
    voiceRow->setSpacing(12);
    //: Day-plan settings: the voice picker's label.
    voiceRow->addWidget(plainLabel(dayPlanSettingsText("Voice"), QuillmoorTheme::font(QuillmoorTheme::Font::body),
                                   QuillmoorTheme::text(), m_voiceRow),
                        1);
    m_voice = dayPlanPicker(u"settings.dayPlan.voice"_s, m_voiceRow);
    voiceRow->addWidget(m_voice);
    layout->addWidget(m_voiceRow);
    // Starts without text. fillVoices() puts in the reason, and sync() shows the label only when
    // that reason is not empty and the questions are spoken.
    m_unavailable = dayPlanNote({}, body);
    m_unavailable->setObjectName(u"settings.dayPlan.voiceUnavailable"_s);
    m_unavailable->hide();
    layout->addWidget(m_unavailable);
    layout->addWidget(dayPlanNote(transcriptionNote(), body));

    //: Day-plan settings switch.
    m_morning = new QuillmoorSwitch(dayPlanSettingsText("Plan my day each morning"), planner.morningSettings().enabled,
                                    body);
    m_morning->setObjectName(u"settings.dayPlan.morning"_s);
    layout->addWidget(m_morning);

    // Holds both time pickers, the weekday switch and the note, so switching the morning plan off
    // hides them together.
    m_schedule = new QWidget(body);
    auto* schedule = new QVBoxLayout(m_schedule);
    schedule->setContentsMargins(0, 0, 0, 0);
    schedule->setSpacing(10);
    auto* times = new QHBoxLayout();
    times->setSpacing(12);
    //: Day-plan settings: start of the morning window.
    times->addWidget(plainLabel(dayPlanSettingsText("From"), QuillmoorTheme::font(QuillmoorTheme::Font::body),
                                QuillmoorTheme::text(), m_schedule));
    m_from = dayPlanPicker(u"settings.dayPlan.from"_s, m_schedule);
    // Each item carries its minutes as data. sync() finds the stored time by that number, so the
    // label's format can change without affecting the lookup.
    for (const int minutes : startOptions())
        m_from->addItem(timeLabel(minutes), minutes);
    times->addWidget(m_from);
    //: Day-plan settings: end of the morning window.
    times->addWidget(plainLabel(dayPlanSettingsText("Until"), QuillmoorTheme::font(QuillmoorTheme::Font::body),
                                QuillmoorTheme::text(), m_schedule));
    m_until = dayPlanPicker(u"settings.dayPlan.until"_s, m_schedule);
    for (const int minutes : endOptions())
        m_until->addItem(timeLabel(minutes), minutes);
    times->addWidget(m_until);
    times->addStretch(1);
    schedule->addLayout(times);
    //: Day-plan settings switch.
    m_weekdays = new QuillmoorSwitch(dayPlanSettingsText("Weekdays only"), planner.morningSettings().weekdaysOnly,
                                     m_schedule);
    m_weekdays->setObjectName(u"settings.dayPlan.weekdays"_s);
    schedule->addWidget(m_weekdays);
    schedule->addWidget(dayPlanNote(dayPlanSettingsText("Opens once, the first time you’re at your computer in the morning, "
                                                        "unless today is already planned or you’re on a call or "
                                                        "sharing your screen."),
                                    m_schedule));
    layout->addWidget(m_schedule);

    // A real click reaches the controller; a setChecked() from sync() is dropped by the flag.
    connect(m_speak, &QAbstractButton::toggled, this, [this](bool on) {
        if (!m_syncing)
            m_planner.setSpeakQuestions(on);
    });
    // This signal also fires when code clears, fills or moves the picker. Index -1 means no row is
    // selected and must not replace the stored voice.
    connect(m_voice, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_syncing || index < 0)
            return;
        // The first row was added with an invalid QVariant, which is stored as "no particular
        // voice". The other rows carry a voice identifier.
        const QVariant value = m_voice->itemData(index);
        m_planner.setVoiceIdentifier(value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt);
    });
    // Reads the current settings, changes one field and writes the whole set back, so the fields
    // owned by the other controls keep their values. It is copied into each handler below because
    // the local variable ends with the constructor.
    const auto changeSettings = [this](auto change) {
        if (m_syncing)
            return;
        MorningPlanSettings settings = m_planner.morningSettings();
        change(settings);
        m_planner.setMorningSettings(settings);
    };
    connect(m_morning, &QAbstractButton::toggled, this,
            [changeSettings](bool on) { changeSettings([on](MorningPlanSettings& s) { s.enabled = on; }); });
    connect(m_weekdays, &QAbstractButton::toggled, this,
            [changeSettings](bool on) { changeSettings([on](MorningPlanSettings& s) { s.weekdaysOnly = on; }); });
    // The activated signal comes from a user's choice and not from setCurrentIndex(), so filling
    // the picker or syncing it stores nothing.
    connect(m_from, &QComboBox::activated, this, [this, changeSettings](int index) {
        const int minutes = m_from->itemData(index).toInt();
        changeSettings([minutes](MorningPlanSettings& s) { s.start = minutes; });
    });
    connect(m_until, &QComboBox::activated, this, [this, changeSettings](int index) {
        const int minutes = m_until->itemData(index).toInt();
        changeSettings([minutes](MorningPlanSettings& s) { s.end = minutes; });
    });
    // Keeps the controls right when the settings are changed from somewhere other than this panel.
    connect(&m_planner, &DayPlanVoiceController::changed, this, &TodaySettingsGroup::sync);
    // The order matters: sync() reads the reason text set here to choose between the voice picker
    // and the notice.
    fillVoices();
    sync();
}

TodaySettingsGroup::~TodaySettingsGroup() = default;

void TodaySettingsGroup::showEvent(QShowEvent* event) {
    // Voices installed while the window was open appear when it shows again.
    fillVoices();
    // Runs after the refill because the reason text may have changed, and with it which of the two
    // voice widgets is visible.
    sync();
    QuillmoorSettingsGroup::showEvent(event);
}

// Sets the reason text at once, while the voices arrive either at once from the injected function
// or later from the worker. Callers follow it with sync(), which turns the text into visibility.
void TodaySettingsGroup::fillVoices() {
    // Listing the engines reads the plugins' metadata only; no speech server is asked.
    m_unavailable->setText(
        DayPlanVoices::unavailableReason(m_engines ? m_engines() : QTextToSpeech::availableEngines()));
    // An injected source is called directly on the main thread, so the picker is complete when
    // this returns.
    if (m_voices) {
        showVoices(m_voices());
        return;
    }
    // Asking the speech server may first start it, which takes seconds: the list is
    // asked on a thread of its own and shown when it arrives.
    if (m_asking)
        return;
    // Allows one request at a time: showing the panel again while the worker runs starts no second
    // thread. The flag is touched on the main thread alone, so it needs no lock.
    m_asking = true;
    // The group may be destroyed while the worker waits for the speech server, so the worker
    // carries a guarded pointer and does not use it itself.
    QPointer<TodaySettingsGroup> self(this);
    QThread* asker = QThread::create([self] {
        const QList<QVoice> voices = engineVoices();
        // Widgets may be touched only on the main thread. With qApp as the context the result is
        // queued to that thread, and the call does not depend on the group still existing.
        QMetaObject::invokeMethod(
            qApp,
            [self, voices] {
                // If the group is gone the voices are dropped. The check is reliable here because
                // the group lives on this same thread and cannot disappear between the test and
                // the use.
                if (!self)
                    return;
                self->m_asking = false;
                self->showVoices(voices);
            },
            Qt::QueuedConnection);
    });
    nameThread(asker, ThreadName::dayPlanVoices);
    // The thread object has no parent, so closing the panel does not destroy it while it runs; it
    // deletes itself after finishing.
    connect(asker, &QThread::finished, asker, &QObject::deleteLater);
    asker->start();
}

// Replaces the picker's rows: first the automatic choice, then the voices in the order given. The
// stored choice is selected again afterwards.
void TodaySettingsGroup::showVoices(const QList<QVoice>& voices) {
    // Clearing the picker and adding its first row both change the current index. Without the
    // flag, each refill would store the first row and lose the chosen voice.
    m_syncing = true;
    m_voice->clear();
    //: Day-plan settings: the voice choice that lets the app pick.
    m_voice->addItem(dayPlanSettingsText("Best installed voice"), QVariant());
    for (const QVoice& voice : voices)
        m_voice->addItem(DayPlanVoices::label(voice), DayPlanVoices::identifier(voice));
    const std::optional<QString>& chosen = m_planner.voiceIdentifier();
    // No stored voice selects row 0. A stored voice that is not in the list gives -1, so the
    // picker shows no selection and the stored identifier remains.
    m_voice->setCurrentIndex(chosen ? m_voice->findData(*chosen) : 0);
    m_syncing = false;
}

// Copies the controller's state into the controls and stores nothing. It does not refill the voice
// list, so it is cheap enough to run on each change.
void TodaySettingsGroup::sync() {
    m_syncing = true;
    m_speak->setChecked(m_planner.speakQuestions());
    // With no usable engine the reason takes the picker's place.
    m_voiceRow->setVisible(m_planner.speakQuestions() && m_unavailable->text().isEmpty());
    m_unavailable->setVisible(m_planner.speakQuestions() && !m_unavailable->text().isEmpty());
    const std::optional<QString>& voice = m_planner.voiceIdentifier();
    // Selects again here as well, because the chosen voice can change while the list stays the
    // same.
    m_voice->setCurrentIndex(voice ? m_voice->findData(*voice) : 0);
    const MorningPlanSettings& settings = m_planner.morningSettings();
    m_morning->setChecked(settings.enabled);
    m_schedule->setVisible(settings.enabled);
    // A stored time that is not among the options shows no choice and stays stored.
    m_from->setCurrentIndex(m_from->findData(settings.start));
    m_until->setCurrentIndex(m_until->findData(settings.end));
    m_weekdays->setChecked(settings.weekdaysOnly);
    m_syncing = false;
}

}  // namespace quillmoor

#include "moc_today_settings_group.cpp"
