#pragma once

// Libraries the app loads when a function first needs them (FFmpeg for movies,
// Tesseract for the self-checks' text recognition), so a normal run neither maps them
// nor the dozens of libraries they bring. They lie in lib/quillmoor beside bin/ and stay
// loaded once loaded.

#include <QtCore/QString>

namespace quillmoor::LoadableLibrary {

// The folder they are read from.
QString folder();

// The entry point `symbol` of lib<library>.so, loading it on the first call; null, with a
// log line saying why, when the library or the symbol is missing. Any thread.
void* entry(const char* library, const char* symbol);

// What the entry point `symbol` of lib<library>.so, a function without arguments, returns
// (the library's table of functions, or one function); a null value when the library or
// the symbol is missing.
template <class Result>
Result call(const char* library, const char* symbol) {
    const auto function = reinterpret_cast<Result (*)()>(entry(library, symbol));
    return function ? function() : Result{};
}

// Whether lib<library>.so is mapped into the process now.
bool mapped(const char* library);

}  // namespace quillmoor::LoadableLibrary
