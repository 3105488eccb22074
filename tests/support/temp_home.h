#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>

namespace quillmoor::testing {

// Points HOME and the XDG variables at a fresh temporary folder for the lifetime of
// the object, so no test reads or writes the real home.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_saved[4];
    bool m_had[4] = {};
};

// The bytes of a file under tests/fixtures.
QByteArray fixture(const QString& relativePath);

}  // namespace quillmoor::testing
