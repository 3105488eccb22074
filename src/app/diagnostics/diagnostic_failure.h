#pragma once

// A self-check's failure. Its message is one sentence: the front door prints exactly
// that, and a line feed, on standard error and ends the process with status 1. It is a
// QException so that an asynchronous check's QFuture carries it to the runner unchanged.

#include <utility>

#include <QtCore/QByteArray>
#include <QtCore/QException>
#include <QtCore/QString>

namespace quillmoor {

class DiagnosticFailure : public QException {
public:
    explicit DiagnosticFailure(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}

    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }
    void raise() const override { throw *this; }
    DiagnosticFailure* clone() const override { return new DiagnosticFailure(*this); }

private:
    QString m_message;
    QByteArray m_utf8;
};

namespace ModuleDiagnostics {

using Failure = DiagnosticFailure;

[[noreturn]] inline void fail(const QString& sentence) {
    throw DiagnosticFailure(sentence);
}

// One assertion of a check: when it does not hold, the check ends with the sentence.
inline void require(bool holds, const QString& sentence) {
    if (!holds)
        fail(sentence);
}

}  // namespace ModuleDiagnostics
}  // namespace quillmoor
