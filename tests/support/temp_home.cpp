/*
 * Saves the home variables, points them at a temporary folder and restores them on destruction;
 * also loads fixture files.
 */
#include "support/temp_home.h"

#include <QtCore/QFile>

namespace quillmoor::testing {
namespace {
constexpr const char* kVariables[4] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"};
}

TempHome::TempHome() {
    for (int i = 0; i < 4; ++i) {
        // A variable set to nothing reads back as empty as an unset one; this flag tells them
        // apart.
        m_had[i] = qEnvironmentVariableIsSet(kVariables[i]);
        m_saved[i] = qgetenv(kVariables[i]);
    }
    qputenv("HOME", m_dir.path().toUtf8());
    // Unset, these default to folders under HOME, such as ~/.config.
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_CACHE_HOME");
}

TempHome::~TempHome() {
    for (int i = 0; i < 4; ++i) {
        if (m_had[i])
            qputenv(kVariables[i], m_saved[i]);
        else
            qunsetenv(kVariables[i]);
    }
}

QByteArray fixture(const QString& relativePath) {
    QFile file(QStringLiteral(QUILLMOOR_TEST_FIXTURES "/") + relativePath);
    // Ends the whole test program, not just one test.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing test fixture %s", qPrintable(relativePath));
    return file.readAll();
}

}  // namespace quillmoor::testing
