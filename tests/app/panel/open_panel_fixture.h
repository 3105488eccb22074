/*
 * Gives open-panel tests a store on a fake clock, helpers that choose modules and feed in
 * sessions, and a teardown that resets the shared approval state. The store is declared last, so
 * it is destroyed first, while its clock and the temporary home still exist.
 */
#pragma once

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>

#include "../store/store_test_support.h"
#include "app/store/approvals/approval_center.h"
#include "app/controllers/modules/module_center.h"
#include "app/store/quillmoor_store.h"
#include "support/temp_home.h"

namespace quillmoor::testing {

// A store on a fake clock with the modules the test turns on.
class OpenPanelTest : public ::testing::Test {
protected:
    OpenPanelTest() : m_store(false, m_clock.environment()) {}
    ~OpenPanelTest() override {
        // The approval center is shared by the whole process, so what a test left there is cleared
        // before the next one.
        ApprovalCenter::shared().setLocal({});
        ApprovalCenter::shared().diagnosticDecisions.reset();
        settle(m_store);
    }

    void enable(const QList<QuillmoorModuleID>& modules) {
        m_store.modules().setSettings(QuillmoorModuleSettings(modules));
    }
    // A snapshot of these sessions, each "working" unless given a status.
    void receive(QList<CodexThread> threads) {
        Snapshot snapshot = sampleSnapshot(m_clock.now, 0);
        // The given threads replace the sample's own list, so a call passes the full set of
        // sessions, not additions.
        snapshot.codex.threads = std::move(threads);
        m_store.receive(snapshot, std::nullopt);
    }
    static CodexThread thread(const QString& id, const QString& status = QStringLiteral("working")) {
        CodexThread thread;
        thread.id = id;
        thread.title = QStringLiteral("Fix the login form");
        thread.project = QStringLiteral("webshop");
        thread.status = status;
        thread.activity = QStringLiteral("Running the tests");
        return thread;
    }
    static void pump() {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    TempHome m_home;
    FakeClock m_clock;
    QuillmoorStore m_store;
};

}  // namespace quillmoor::testing
