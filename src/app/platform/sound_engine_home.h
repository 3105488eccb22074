#pragma once

// Qt's PulseAudio engines are made by the first stream or device question of the
// process and belong to the thread that asked. They hear of a dead sound server, and
// reconnect to a new one, only through that thread's event loop: a capture or noise
// thread that ends takes that loop with it, and after that no stream in the process
// learns that its server died. The engines are made here first, on a thread that lives
// as long as the application.

class QThread;

namespace quillmoor {

// The thread the engines live on ("qm-sound"), started at the first call and
// ended as the application ends. Qt 6.4's engine drops a dead server's connection right
// after telling the streams, so a stream on another thread may still use it: outputs
// that must survive a dying server (noise) live on this thread too.
QThread* soundEngineThread();

// Call on a worker thread before it opens an audio stream or asks for devices; waits a
// bounded time for the engines to be made. Never on the main thread: the first
// connection to the sound server blocks.
void ensureSoundEngineHome();

// The sound thread did not come back from the audio library within its bound (a sound
// server that stopped answering). Logged; from then on the process ends, with the status
// it ends with, without the audio library's teardown, which would abort on the lock the
// stuck thread holds. Our own files are written atomically as they are saved, so nothing
// of ours waits for that teardown. Cleared when the sound thread ends after all. Any thread.
void soundThreadStuck();

}  // namespace quillmoor
