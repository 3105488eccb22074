#pragma once

// GoogleTest prints a QString in a failure as its text in quotes.

#include <ostream>

#include <QtCore/QString>

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
