/*
 * Tests how PrompterController loads, changes and stores the teleprompter, with preferences in
 * memory and a clock that the tests move. A change made through setTeleprompter() is announced at
 * once but written a second after the last one, or straight away by flush(). Starting and stopping
 * a take write nothing. Stored data has to be in place before make() is called, and the fixture's
 * preferences and timers outlive the controllers built on them.
 */
#include <gtest/gtest.h>

#include <memory>

#include <QtCore/QJsonObject>
#include <QtCore/QStringList>

#include "app/controllers/prompter/prompter_controller.h"
#include "core/foundation/json.h"
#include "core/foundation/preferences.h"
#include "support/fake_timers.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

class PrompterControllerTest : public ::testing::Test {
protected:
    Preferences m_defaults = Preferences::inMemory();
    // The save's waits and the playback's clock, moved only by the test.
    std::shared_ptr<FakeTimers> m_timers = std::make_shared<FakeTimers>(1'700'000'000);

    std::unique_ptr<PrompterController> make() {
        // Clock and timers are the same object, so advance() moves the time and the waiting writes
        // together.
        return std::make_unique<PrompterController>(m_defaults, [this] { return m_timers->now(); }, m_timers);
    }

    // Reads what was written, not what the controller holds; the result is empty when nothing is
    // stored or it does not decode.
    QString storedScript() const {
        const auto stored = m_defaults.data(u"teleprompter"_s);
        if (!stored)
            return QString();
        const auto decoded = json::decode<Teleprompter>(*stored, json::KeyStyle::Exact);
        return decoded ? decoded->script() : QString();
    }
};

TEST_F(PrompterControllerTest, AStoredTeleprompterSnapsItsSizeAndIsNotRewritten) {
    const struct {
        double stored;
        // A size goes to the nearest of 11, 13, 15 and 22, and a tie to the smaller: 18.5 is 3.5
        // from both 15 and 22 and becomes 15, while 19 becomes 22. The stored pace of 500 is cut
        // to the upper bound, 260.
        double loaded;
    } cases[] = {{12, 11}, {14, 13}, {18.5, 15}, {19, 22}};
    for (const auto& c : cases) {
        const QByteArray stored = json::toBytes(
            QJsonObject{{u"script"_s, u"Hi"_s}, {u"wordsPerMinute"_s, 500}, {u"fontSize"_s, c.stored}});
        m_defaults.setData("teleprompter", stored);
        auto prompter = make();
        EXPECT_EQ(prompter->teleprompter().fontSize(), c.loaded) << c.stored;
        EXPECT_EQ(prompter->teleprompter().wordsPerMinute(), 260);
        prompter->start();
        prompter->stop();
        prompter->flush();
        m_timers->advance(5);
        // Compared byte for byte: the corrected size and pace live in memory and do not reach the
        // store by a start, a stop, a flush or five seconds of waiting.
        EXPECT_EQ(m_defaults.data(u"teleprompter"_s), stored);
    }
}

TEST_F(PrompterControllerTest, TheDefaultScriptDoesNotClaimToHideFromCaptures) {
    auto prompter = make();
    EXPECT_EQ(prompter->teleprompter().wordsPerMinute(), 140);
    EXPECT_EQ(prompter->teleprompter().fontSize(), 22);
    const QStringList paragraphs = prompter->teleprompter().script().split(u"\n\n"_s);
    ASSERT_EQ(paragraphs.size(), 4);
    EXPECT_EQ(paragraphs[0], u"Paste your script here, then press Start."_s);
    EXPECT_EQ(paragraphs[3],
              u"Screen captures and sharing apps can show Quillmoor on this system, so keep secrets out of your notes."_s);
}

TEST_F(PrompterControllerTest, TheTeleprompterIsWrittenOnceASecondAfterTheLastEdit) {
    auto prompter = make();
    int changes = 0;
    QObject::connect(prompter.get(), &PrompterController::changed, [&] { ++changes; });
    Teleprompter edited = prompter->teleprompter();
    edited.setScript(u"One"_s);
    prompter->setTeleprompter(edited);
    // The first edit, at 0, would be written at 1.0. The second, at 0.9, moves that to 1.9, so the
    // write is still waiting at 1.8 and done at 1.9.
    m_timers->advance(0.9);
    edited.setScript(u"One two"_s);
    prompter->setTeleprompter(edited);
    EXPECT_EQ(changes, 2);
    // The second edit put the write off again: nothing a second after the first.
    m_timers->advance(0.9);
    EXPECT_TRUE(prompter->savePending());
    EXPECT_FALSE(m_defaults.contains(u"teleprompter"_s));
    m_timers->advance(0.1);
    EXPECT_EQ(storedScript(), u"One two"_s);
    EXPECT_FALSE(prompter->savePending());
    EXPECT_EQ(m_timers->pending(), 0);

    // The same value again changes nothing and writes nothing.
    m_defaults.remove(u"teleprompter"_s);
    prompter->setTeleprompter(edited);
    EXPECT_EQ(changes, 2);
    // The entry was removed beforehand, so that a write, if one came, would show by bringing it
    // back.
    EXPECT_FALSE(prompter->savePending());

    // Start and stop write nothing.
    prompter->start();
    EXPECT_TRUE(prompter->playing());
    EXPECT_EQ(prompter->teleprompter().playback().kind, Teleprompter::Playback::Kind::playing);
    prompter->stop();
    EXPECT_FALSE(prompter->playing());
    EXPECT_FALSE(prompter->savePending());
    m_timers->advance(5);
    EXPECT_FALSE(m_defaults.contains(u"teleprompter"_s));

    // A pending write is made at once when flushed, and only once.
    edited.setScript(u"Three words here"_s);
    prompter->setTeleprompter(edited);
    prompter->flush();
    EXPECT_EQ(storedScript(), u"Three words here"_s);
    m_defaults.remove(u"teleprompter"_s);
    // Runs past the second that the flushed edit would have waited; a timer left behind would
    // store the script again.
    m_timers->advance(5);
    EXPECT_FALSE(m_defaults.contains(u"teleprompter"_s));
}

TEST_F(PrompterControllerTest, StartingEndsEditingAndAnEmptyScriptDoesNotPlay) {
    auto prompter = make();
    int editingChanges = 0;
    QObject::connect(prompter.get(), &PrompterController::editingChanged, [&] { ++editingChanges; });
    Teleprompter empty = prompter->teleprompter();
    // Spaces alone count as an empty script.
    empty.setScript(u"  "_s);
    prompter->setTeleprompter(empty);
    prompter->setEditing(true);
    prompter->setEditing(true);
    // Setting the value it already has sends no signal.
    EXPECT_EQ(editingChanges, 1);
    prompter->start();
    // Editing ends even though there is nothing to play.
    EXPECT_FALSE(prompter->editing());
    EXPECT_EQ(editingChanges, 2);
    EXPECT_FALSE(prompter->playing());
}

}  // namespace
}  // namespace quillmoor
