/*
 * Drives CameraMirror through its states with a fake session in place of a camera. The fixture
 * hands the session to the mirror but keeps a raw pointer to it, so a test can count starts and
 * stops and choose when a start is answered. The answer() helper also runs the event loop, so the
 * state can be read as soon as it returns. The last two tests build no mirror: they check the
 * static helpers that list video nodes and tell whether access to them is refused.
 */
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>

#include "app/controllers/prompter/camera_mirror.h"
#include "camera_mirror_fakes.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

using State = CameraMirror::State;

// Answers reach the mirror through the event loop, as they do from the camera's thread.
void deliverMirrorAnswers() {
    QCoreApplication::processEvents();
}

class CameraMirrorTest : public ::testing::Test {
protected:
    bool m_denied = false;
    // Points into the session the mirror was given, so it is stale once m_mirror is reset.
    testing::FakeMirrorSession* m_session = nullptr;
    std::unique_ptr<CameraMirror> m_mirror;

    void SetUp() override {
        auto session = std::make_unique<testing::FakeMirrorSession>();
        m_session = session.get();
        // The lambda reads m_denied when it is called, so a test can change access after the
        // mirror is built.
        m_mirror = std::make_unique<CameraMirror>(std::move(session), [this] { return m_denied; });
    }
    void answer(bool running) {
        m_session->answer(running);
        deliverMirrorAnswers();
    }
};

TEST_F(CameraMirrorTest, StartFollowsAccessAndTheSession) {
    struct Case {
        const char* name;
        bool denied;
        std::optional<bool> runs;  // the session's answer, if asked
        State after;
    };
    const Case cases[] = {
        {"refused access never opens the camera", true, std::nullopt, State::denied},
        {"a running session shows the picture", false, true, State::on},
        {"a camera that does not start is unavailable", false, false, State::unavailable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new mirror for each case: the state left by the case before would make start() do
        // nothing, and the counts would add up.
        SetUp();
        m_denied = c.denied;
        QSignalSpy changes(m_mirror.get(), &CameraMirror::stateChanged);
        m_mirror->start();
        EXPECT_EQ(m_session->starts, c.runs ? 1 : 0);
        if (c.runs) {
            EXPECT_EQ(m_mirror->state(), State::starting);
            answer(*c.runs);
        }
        EXPECT_EQ(m_mirror->state(), c.after);
        // With access there are two changes, off to starting and starting to the answer; refused
        // access goes straight from off to denied.
        EXPECT_EQ(changes.count(), c.runs ? 2 : 1) << "told once per change";
    }
}

TEST_F(CameraMirrorTest, TryAgainStartsTheSessionOnceMore) {
    m_mirror->start();
    answer(false);
    ASSERT_EQ(m_mirror->state(), State::unavailable);
    m_mirror->start();
    EXPECT_EQ(m_session->starts, 2);
    EXPECT_EQ(m_mirror->state(), State::starting);
    answer(true);
    EXPECT_EQ(m_mirror->state(), State::on);
}

TEST_F(CameraMirrorTest, StartWhileStartingOnOrDeniedChangesNothing) {
    m_mirror->start();
    m_mirror->start();
    EXPECT_EQ(m_session->starts, 1);
    answer(true);
    m_mirror->start();
    EXPECT_EQ(m_session->starts, 1);
    EXPECT_EQ(m_mirror->state(), State::on);

    // Denied is left through stop only; a later start reads access again.
    m_mirror->stop();
    m_denied = true;
    m_mirror->start();
    ASSERT_EQ(m_mirror->state(), State::denied);
    m_denied = false;
    m_mirror->start();
    // Access is back, yet start() does not look at it while the state is denied.
    EXPECT_EQ(m_mirror->state(), State::denied);
    m_mirror->stop();
    m_mirror->start();
    answer(true);
    EXPECT_EQ(m_mirror->state(), State::on);
}

TEST_F(CameraMirrorTest, AnswersOfAnEarlierStartAreDropped) {
    // Stopped before the camera answered: it stays off and the session is told to stop.
    m_mirror->start();
    m_mirror->stop();
    EXPECT_EQ(m_session->stops, 1);
    answer(true);
    EXPECT_EQ(m_mirror->state(), State::off);

    // A newer start ignores the older one's answer and takes its own.
    m_mirror->start();
    m_mirror->stop();
    m_mirror->start();
    answer(true);
    // The first answer belongs to the start that was stopped, the second to the current one. They
    // differ, so a mirror that took the wrong one would end in another state.
    EXPECT_EQ(m_mirror->state(), State::starting);
    answer(false);
    EXPECT_EQ(m_mirror->state(), State::unavailable);
}

TEST_F(CameraMirrorTest, AnAnswerAfterTheMirrorIsGoneIsIgnored) {
    m_mirror->start();
    // The callback is moved out first because the session goes with the mirror.
    MirrorSession::Done late = std::move(m_session->pending.front());
    m_session->pending.clear();
    m_mirror.reset();
    late(true);
    deliverMirrorAnswers();  // would touch the deleted mirror
    SUCCEED();
}

TEST(CameraMirrorAccess, RefusedOnlyWhenNodesExistAndNoneIsUsable) {
    struct Case {
        QStringList nodes;
        QStringList usable;
        bool denied;
    };
    // No nodes at all means no camera rather than refused access, and one usable node among
    // several is enough.
    const Case cases[] = {
        {{}, {}, false},
        {{u"/dev/video0"_s}, {}, true},
        {{u"/dev/video0"_s, u"/dev/video1"_s}, {}, true},
        {{u"/dev/video0"_s, u"/dev/video1"_s}, {u"/dev/video1"_s}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nodes.join(u',').toStdString());
        EXPECT_EQ(CameraMirror::accessDeniedFor(c.nodes, [&](const QString& node) { return c.usable.contains(node); }),
                  c.denied);
    }
}

TEST(CameraMirrorAccess, VideoNodesAreTheNumberedVideoEntries) {
    QTemporaryDir dev;
    for (const QString& name : {u"video0"_s, u"video12"_s, u"video"_s, u"videox"_s, u"media0"_s, u"xvideo1"_s}) {
        QFile file(dev.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // A name needs "video" and then a number: "video" and "videox" lack the number, "media0" and
    // "xvideo1" do not begin with it. A missing folder gives an empty list.
    EXPECT_EQ(CameraMirror::videoNodes(dev.path()), (QStringList{dev.filePath(u"video0"_s), dev.filePath(u"video12"_s)}));
    EXPECT_TRUE(CameraMirror::videoNodes(dev.filePath(u"missing"_s)).isEmpty());
}

}  // namespace
}  // namespace quillmoor
