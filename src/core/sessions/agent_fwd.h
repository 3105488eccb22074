#pragma once

// The agent and session-state enumerations as names, for headers that only pass them on.

#include <QtCore/QtGlobal>

namespace quillmoor {

enum class Agent : quint8;
enum class ThreadState : quint8;

}  // namespace quillmoor
