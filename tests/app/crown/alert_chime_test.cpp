/*
 * Checks the alert chime player in two ways: its logic on fake cues and a clock the tests advance,
 * and its real sound on wave files and a private sound server. In the fake half a SoundBench gives
 * the player a temporary folder of empty files, and its load hook returns cues that write their
 * steps to a shared log, which the tests then compare. In the second half readWave turns file
 * bytes into a Wave for checks of length and loudness. The playback test uses Wave again to
 * measure what a recorder hears, and must have the recorder running before the cue starts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtCore/QtEndian>
#include <QtWidgets/QApplication>

#include "app/controllers/crown/alert_chime.h"
#include "support/fake_timers.h"
#include "support/private_sound_server.h"

namespace quillmoor {
namespace {

using namespace Qt::StringLiterals;
using testing::PrivateSoundServer;

// What the fake cues were asked to do, in order: "play <name> <volume>", "stop <name>".
struct SoundLog {
    QStringList steps;
    // Counts calls of the load hook, so a cue that comes back broken counts too.
    int loads = 0;
};

// Holds the log by reference, so the log must outlive the player that owns the cue. Whether the
// cue is broken is fixed when it is built.
class FakeCue final : public AlertChimeCue {
public:
    FakeCue(QString name, SoundLog& log, bool broken) : m_name(std::move(name)), m_log(log), m_broken(broken) {}
    bool failed() const override { return m_broken; }
    void play(float volume) override { m_log.steps.append(u"play "_s + m_name + u' ' + QString::number(volume)); }
    void stop() override { m_log.steps.append(u"stop "_s + m_name); }

private:
    QString m_name;
    SoundLog& m_log;
    bool m_broken;
};

// A player on fake cue files and a fake clock.
struct SoundBench {
    QTemporaryDir folder;
    SoundLog log;
    std::shared_ptr<FakeTimers> timers = std::make_shared<FakeTimers>();
    // Looked up by base name at load time; a change here affects later loads, not cues already
    // built.
    QStringList broken;
    // Must stay the last member: its initializer calls platform(), which reads folder and timers,
    // and members are built in declaration order. Destruction runs in reverse, so the player goes
    // while the log its cues write to still exists.
    AlertChimePlayer player{platform()};

    SoundBench() {
        // The files stay empty because the load hook looks only at the name. Cues not listed here,
        // such as pixel-reconnected, are missing until a test adds them.
        for (const char* name : {"glass-needsAttention", "soft-needsAttention", "glass-failed", "pixel-completed"})
            addCue(QString::fromLatin1(name));
    }

    void addCue(const QString& name) {
        QFile file(folder.path() + u'/' + name + QStringLiteral(".wav"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    // The load hook captures this bench, so a player made from the result must not outlive it. Log
    // and timers are shared by the bench's own player and a second one built from the same
    // platform.
    AlertChimePlayer::Platform platform() {
        AlertChimePlayer::Platform p;
        p.folder = folder.path();
        p.load = [this](const QString& path) -> std::unique_ptr<AlertChimeCue> {
            ++log.loads;
            const QString name = QFileInfo(path).completeBaseName();
            return std::make_unique<FakeCue>(name, log, broken.contains(name));
        };
        p.timers = timers;
        return p;
    }
};

TEST(AlertChime, CueNamesJoinThemeAndKind) {
    EXPECT_EQ(AlertChime::cueName(QuillmoorEventKind::needsAttention, AlertSoundTheme::glass),
              QStringLiteral("glass-needsAttention"));
    EXPECT_EQ(AlertChime::cueName(QuillmoorEventKind::disconnected, AlertSoundTheme::pixel),
              QStringLiteral("pixel-disconnected"));
}

// NaN and both infinities are silent as well, so being greater than zero is not enough: the volume
// has to be finite. Above 1 it is clamped, so 1.7 is logged as 1.
TEST(AlertChime, VolumesThatAreNotAboveZeroPlayNothingAndLoudOnesPlayAtFull) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const struct {
        double volume;
        const char* expected;  // empty: silent
    } cases[] = {
        {0, ""}, {-1, ""}, {nan, ""}, {infinity, ""}, {-infinity, ""}, {1.7, "play glass-needsAttention 1"},
        {0.25, "play glass-needsAttention 0.25"},
    };
    for (const auto& c : cases) {
        SoundBench bench;
        bench.player.play(QuillmoorEventKind::needsAttention, AlertSoundTheme::glass, c.volume);
        // An empty expected string has the terminator as its first character, which selects the
        // empty list.
        const QStringList expected = *c.expected ? QStringList{QString::fromLatin1(c.expected)} : QStringList{};
        EXPECT_EQ(bench.log.steps, expected) << c.volume;
    }
}

TEST(AlertChime, NudgeNeverSounds) {
    SoundBench bench;
    // With the file in place, silence cannot come from a missing cue; the zero loads below show
    // that the kind is turned away before any loading.
    bench.addCue(QStringLiteral("glass-nudge"));
    bench.player.play(QuillmoorEventKind::nudge, AlertSoundTheme::glass, 1);
    EXPECT_TRUE(bench.log.steps.isEmpty());
    EXPECT_EQ(bench.log.loads, 0);
}

TEST(AlertChime, ANewCueCutsOffTheOldOneWhoseEndThenStopsNothing) {
    SoundBench bench;
    bench.player.play(QuillmoorEventKind::needsAttention, AlertSoundTheme::glass, 0.5);
    EXPECT_EQ(bench.timers->waits(), std::vector<double>{1.5});
    // Half a second later, a second cue.
    bench.timers->advance(0.5);
    // This cue starts at 0.5 s, so its end falls at 2.0 s. The steps below check 1.5 s, just
    // before 2.0 s, and 2.0 s.
    bench.player.play(QuillmoorEventKind::failed, AlertSoundTheme::glass, 0.5);
    EXPECT_EQ(bench.log.steps, (QStringList{u"play glass-needsAttention 0.5"_s, u"stop glass-needsAttention"_s,
                                            u"play glass-failed 0.5"_s}));
    // The first cue's 1.5 s passes and stops nothing.
    bench.timers->advance(1.0);
    EXPECT_EQ(bench.log.steps.size(), 3);
    EXPECT_EQ(bench.player.activeCount(), 1);
    // The second one ends at its own 1.5 s, and not before.
    bench.timers->advance(0.499);
    EXPECT_EQ(bench.player.activeCount(), 1);
    bench.timers->advance(0.001);
    EXPECT_EQ(bench.log.steps.last(), u"stop glass-failed"_s);
    EXPECT_EQ(bench.player.activeCount(), 0);
    EXPECT_EQ(bench.timers->pending(), 0);
}

TEST(AlertChime, APlayerGoneBeforeItsCueEndsLeavesNoWaitBehind) {
    SoundBench bench;
    {
        // A player of its own in an inner scope, so that it is destroyed while the bench's timers
        // and log live on and can show a wait left behind or a late stop.
        AlertChimePlayer player(bench.platform());
        player.play(QuillmoorEventKind::needsAttention, AlertSoundTheme::glass, 1);
        EXPECT_EQ(bench.timers->pending(), 1);
    }
    EXPECT_EQ(bench.timers->pending(), 0);
    bench.timers->advance(1.5);
    EXPECT_EQ(bench.log.steps, QStringList{u"play glass-needsAttention 1"_s});
}

TEST(AlertChime, ACueIsLoadedOnceAndPlayedAgainFromTheStart) {
    SoundBench bench;
    bench.player.play(QuillmoorEventKind::needsAttention, AlertSoundTheme::soft, 1);
    bench.timers->advance(1.5);
    bench.player.play(QuillmoorEventKind::needsAttention, AlertSoundTheme::soft, 1);
    // The cue is kept after its end, so the second play needs no new load.
    EXPECT_EQ(bench.log.loads, 1);
    EXPECT_EQ(bench.log.steps.count(u"play soft-needsAttention 1"_s), 2);
}

// A file that does not exist is noticed before the old cue is touched, unlike one that exists but
// fails to load, which the next test covers. The miss is not remembered either.
TEST(AlertChime, AMissingCueLeavesTheSoundingOneAndIsLookedForAgain) {
    SoundBench bench;
    bench.player.play(QuillmoorEventKind::needsAttention, AlertSoundTheme::glass, 1);
    bench.player.play(QuillmoorEventKind::reconnected, AlertSoundTheme::pixel, 1);
    EXPECT_EQ(bench.log.steps, QStringList{u"play glass-needsAttention 1"_s});
    EXPECT_EQ(bench.player.activeCount(), 1);
    // The file appears later: it is found now.
    bench.addCue(QStringLiteral("pixel-reconnected"));
    bench.player.play(QuillmoorEventKind::reconnected, AlertSoundTheme::pixel, 1);
    EXPECT_EQ(bench.log.steps.last(), u"play pixel-reconnected 1"_s);
}

TEST(AlertChime, AFileThatIsNoSoundStopsTheOldCueAndPlaysNothing) {
    SoundBench bench;
    bench.broken = {QStringLiteral("pixel-completed")};
    bench.player.play(QuillmoorEventKind::needsAttention, AlertSoundTheme::glass, 1);
    bench.player.play(QuillmoorEventKind::completed, AlertSoundTheme::pixel, 1);
    EXPECT_EQ(bench.log.steps, (QStringList{u"play glass-needsAttention 1"_s, u"stop glass-needsAttention"_s}));
    EXPECT_EQ(bench.player.activeCount(), 0);
    // It is not kept, so a mended file is loaded again.
    bench.broken.clear();
    bench.player.play(QuillmoorEventKind::completed, AlertSoundTheme::pixel, 1);
    EXPECT_EQ(bench.log.steps.last(), u"play pixel-completed 1"_s);
}

// ---------------------------------------------------------------- the committed cues

struct Wave {
    int format = 0;
    int channels = 0;
    int rate = 0;
    int bits = 0;
    QByteArray samples;

    // Bytes divided by bytes per second: 44100 bytes at 22050 Hz, one channel and 16 bits last 1
    // s. Rate and channels must be set and bits be at least 8, or the divisor is zero.
    double seconds() const { return double(samples.size()) / (rate * channels * (bits / 8)); }
    // Largest absolute sample, 0–1.
    double peak() const {
        int largest = 0;
        const auto* data = reinterpret_cast<const uchar*>(samples.constData());
        // Reads 16-bit samples whatever bits says, with the channels taken together. An odd last
        // byte is skipped, and no samples give 0. Widening to int before abs lets -32768 count as
        // 32768, a peak of exactly 1.
        for (qsizetype i = 0; i + 1 < samples.size(); i += 2)
            largest = std::max(largest, std::abs(int(qFromLittleEndian<qint16>(data + i))));
        return largest / 32768.0;
    }
};

// Walks the chunks after the 12-byte header. A wrong header, a chunk running past the end, or a
// missing or zero format gives nullopt; a missing data chunk only leaves the samples empty.
std::optional<Wave> readWave(const QByteArray& bytes) {
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return std::nullopt;
    Wave wave;
    bool haveFormat = false;
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    for (qsizetype at = 12; at + 8 <= bytes.size();) {
        const QByteArray id = bytes.mid(at, 4);
        const qsizetype size = qFromLittleEndian<quint32>(data + at + 4);
        if (at + 8 + size > bytes.size())
            return std::nullopt;
        // The fields read below end at byte 16 of the chunk body, so a shorter format chunk is
        // passed over.
        if (id == "fmt " && size >= 16) {
            wave.format = qFromLittleEndian<quint16>(data + at + 8);
            wave.channels = qFromLittleEndian<quint16>(data + at + 10);
            wave.rate = int(qFromLittleEndian<quint32>(data + at + 12));
            wave.bits = qFromLittleEndian<quint16>(data + at + 22);
            haveFormat = true;
        } else if (id == "data") {
            wave.samples = bytes.mid(at + 8, size);
        }
        // Chunk bodies are padded to an even length that the size field leaves out: a size of 5
        // moves on by 8 + 5 + 1 = 14 bytes.
        at += 8 + size + (size & 1);
    }
    if (!haveFormat || wave.rate <= 0 || wave.channels <= 0 || wave.bits <= 0)
        return std::nullopt;
    return wave;
}

TEST(AlertChime, EveryPlayedCueIsCommittedAsAShortAudibleWave) {
    const QDir folder(QStringLiteral(QUILLMOOR_SOUNDS_DIR));
    // Three themes by five kinds make 15 files. Nudge is left out because it never sounds.
    for (auto theme : {AlertSoundTheme::glass, AlertSoundTheme::soft, AlertSoundTheme::pixel}) {
        for (auto kind : {QuillmoorEventKind::completed, QuillmoorEventKind::needsAttention,
                          QuillmoorEventKind::reconnected, QuillmoorEventKind::disconnected,
                          QuillmoorEventKind::failed}) {
            const QString name = AlertChime::cueName(kind, theme) + QStringLiteral(".wav");
            QFile file(folder.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(name);
            const auto wave = readWave(file.readAll());
            ASSERT_TRUE(wave) << qPrintable(name);
            EXPECT_EQ(wave->format, 1) << qPrintable(name);  // PCM
            EXPECT_EQ(wave->bits, 16) << qPrintable(name);
            EXPECT_GT(wave->seconds(), 0.1) << qPrintable(name);
            // The player ends a cue after 1.5 s, so a longer file would be cut off.
            EXPECT_LE(wave->seconds(), 1.5) << qPrintable(name);
            EXPECT_GT(wave->peak(), 0.25) << qPrintable(name);
        }
    }
}

// ---------------------------------------------------------------- real playback

TEST(AlertChime, TheNeedsYouCueIsHeardOnTheSoundServer) {
    PrivateSoundServer server({QStringLiteral("module-null-sink sink_name=quillmoor_test")});
    if (!server.problem().empty())
        GTEST_SKIP() << "no sound server: " << server.problem();
    // Qt's audio output and the recorder both talk to the private server only.
    qputenv("PULSE_SERVER", server.address().toUtf8());

    QProcess recorder;
    // Records the null sink's monitor as headerless samples. Format, rate and channels must match
    // the Wave filled in below, or its seconds and peak come out wrong.
    recorder.start(server.parec(), {QStringLiteral("--server=") + server.address(),
                                    QStringLiteral("--device=quillmoor_test.monitor"), QStringLiteral("--raw"),
                                    QStringLiteral("--format=s16le"), QStringLiteral("--rate=22050"),
                                    QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=20")});
    ASSERT_TRUE(recorder.waitForStarted(60'000));

    AlertChimePlayer::Platform platform = AlertChimePlayer::Platform::system();
    platform.folder = QStringLiteral(QUILLMOOR_SOUNDS_DIR);
    // The null sink buffers up to two seconds before it plays, so the 1.5 s end (shown
    // with the fake timer above) would cut the cue off here before a sample is heard.
    const auto ends = std::make_shared<FakeTimers>();
    platform.timers = ends;
    AlertChimePlayer player(platform);
    Wave wave;
    wave.channels = 1;
    wave.rate = 22050;
    wave.bits = 16;
    QByteArray heard;
    const QDeadlineTimer guard(60'000);  // only a hang reaches it
    // Turns the Qt event loop for the player's audio, then gives the recorder up to 20 ms to
    // deliver. It may add nothing.
    const auto record = [&] {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        recorder.waitForReadyRead(20);  // wait: poll
        heard += recorder.readAllStandardOutput();
    };
    // The recorder is connected once its first samples arrive; the cue starts after that.
    while (heard.isEmpty() && !guard.hasExpired() && recorder.state() == QProcess::Running)
        record();
    player.play(QuillmoorEventKind::needsAttention, AlertSoundTheme::glass, 1);
    // Recorded until over a second is there and the cue is in it.
    double peak = 0;
    for (;;) {
        wave.samples = heard;
        if (wave.seconds() > 1.0 && peak > 0.1)
            break;
        if (guard.hasExpired() || recorder.state() != QProcess::Running)
            break;
        // Rounds down to a whole sample: with 4097 bytes heard, the next part starts at 4096, so a
        // sample split between two reads is joined again. Only the new part is measured each
        // round.
        const qsizetype from = heard.size() & ~qsizetype(1);
        record();
        Wave part = wave;
        part.samples = heard.mid(from);
        peak = std::max(peak, part.peak());
    }
    // The rest of the output is read after the recorder has ended, so samples still in the pipe
    // count too.
    recorder.terminate();
    recorder.waitForFinished(60'000);
    heard += recorder.readAllStandardOutput();
    // Cleared before the assertions below, since a failing ASSERT leaves the test at once and
    // later tests would inherit the address.
    qunsetenv("PULSE_SERVER");

    wave.samples = heard;
    ASSERT_GT(wave.seconds(), 1.0) << "the recorder heard too little: " << recorder.readAllStandardError().toStdString()
                                   << " exit " << recorder.exitCode() << " peak " << wave.peak();
    EXPECT_GT(wave.peak(), 0.1) << "the cue was not heard";
    // The fake clock has not moved during the recording, so the cue's end is still waiting;
    // advancing it now shows that the player with real audio lets go of its cue as well.
    ASSERT_EQ(ends->pending(), 1);
    ends->advance(1.5);
    EXPECT_EQ(player.activeCount(), 0);
}

}  // namespace
}  // namespace quillmoor
