#include "app/controllers/crown/alert_chime.h"

#include <cmath>
#include <utility>

#include <QtCore/QFileInfo>
#include <QtCore/QUrl>
#include <QtMultimedia/QSoundEffect>

#include "app/platform/qt_timer_source.h"
#include "core/foundation/paths.h"

namespace quillmoor {

AlertChimeCue::~AlertChimeCue() = default;

namespace {

class EffectCue final : public AlertChimeCue {
public:
    explicit EffectCue(const QString& path) { m_effect.setSource(QUrl::fromLocalFile(path)); }

    bool failed() const override { return m_effect.status() == QSoundEffect::Error; }
    void play(float volume) override {
        m_effect.setVolume(volume);
        // Queued by the effect itself when the file is still loading.
        m_effect.play();
    }
    void stop() override { m_effect.stop(); }

private:
    QSoundEffect m_effect;
};

}  // namespace

AlertChimePlayer::Platform AlertChimePlayer::Platform::system() {
    Platform platform;
    platform.folder = paths::resourcesDirectory() + QStringLiteral("/Sounds");
    platform.load = [](const QString& path) -> std::unique_ptr<AlertChimeCue> { return std::make_unique<EffectCue>(path); };
    platform.timers = std::make_shared<QtTimerSource>(Qt::PreciseTimer);
    return platform;
}

AlertChimePlayer::AlertChimePlayer(Platform platform) : m_platform(std::move(platform)) {}

AlertChimePlayer::~AlertChimePlayer() = default;

AlertChimeCue* AlertChimePlayer::cue(QuillmoorEventKind kind, AlertSoundTheme theme) {
    const QString name = AlertChime::cueName(kind, theme);
    if (const auto cached = m_cache.constFind(name); cached != m_cache.constEnd())
        return cached->get();
    // A missing file is not remembered as missing: it is looked for again next time.
    const QString path = m_platform.folder + u'/' + name + QStringLiteral(".wav");
    if (!QFileInfo(path).isFile() || !m_platform.load)
        return nullptr;
    std::shared_ptr<AlertChimeCue> loaded = m_platform.load(path);
    if (!loaded)
        return nullptr;
    return m_cache.insert(name, std::move(loaded))->get();
}

void AlertChimePlayer::play(QuillmoorEventKind kind, AlertSoundTheme theme, double volume) {
    if (!std::isfinite(volume) || volume <= 0)
        return;
    if (kind == QuillmoorEventKind::nudge)
        return;
    AlertChimeCue* found = cue(kind, theme);
    if (!found)
        return;
    // A new cue always cuts off the previous one.
    for (const std::shared_ptr<AlertChimeCue>& sounding : std::as_const(m_active))
        sounding->stop();
    m_active.clear();
    m_end.reset();
    const QString name = AlertChime::cueName(kind, theme);
    std::shared_ptr<AlertChimeCue> sound = m_cache.value(name);
    if (found->failed()) {
        // No sound in that file; try it afresh next time.
        m_cache.remove(name);
        return;
    }
    const QUuid token = QUuid::createUuid();
    m_active.insert(token, sound);
    sound->play(float(std::min(volume, 1.0)));
    if (m_platform.timers) {
        m_end = m_platform.timers->after(kLongestMs / 1000.0, [this, token] {
            if (const std::shared_ptr<AlertChimeCue> ending = m_active.take(token))
                ending->stop();
        });
    }
}

namespace AlertChime {

QString cueName(QuillmoorEventKind kind, AlertSoundTheme theme) {
    return toRaw(theme) + u'-' + toRaw(kind);
}

void play(QuillmoorEventKind kind, AlertSoundTheme theme, double volume) {
    // Made on first use and kept for the process's life, like the cues it holds.
    static AlertChimePlayer* player = new AlertChimePlayer(AlertChimePlayer::Platform::system());
    player->play(kind, theme, volume);
}

}  // namespace AlertChime

}  // namespace quillmoor
