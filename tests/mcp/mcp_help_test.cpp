#include <gtest/gtest.h>

#include <QtCore/QProcess>

// The server's --help and -h print its usage and end, without reading standard input.
TEST(McpHelp, HelpPrintsTheUsageAndEnds) {
    for (const char* flag : {"--help", "-h"}) {
        SCOPED_TRACE(flag);
        QProcess server;
        server.setProgram(QString::fromLocal8Bit(QUILLMOOR_MCP_PATH));
        server.setArguments({QString::fromLatin1(flag)});
        server.start();
        ASSERT_TRUE(server.waitForStarted(60'000));
        // Standard input stays open: a server that read it would never end.
        ASSERT_TRUE(server.waitForFinished(60'000));
        EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(server.exitCode(), 0);
        const QString out = QString::fromUtf8(server.readAllStandardOutput());
        EXPECT_TRUE(out.startsWith(QStringLiteral("Usage: QuillmoorMCP [--help]\n"))) << out.toStdString();
        for (const char* tool : {"get_status", "get_nearby_aircraft", "list_threads", "show_status_card"})
            EXPECT_TRUE(out.contains(QString::fromLatin1(tool))) << tool;
        server.kill();
        server.waitForFinished(60'000);
    }
}
