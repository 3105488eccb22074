#pragma once

// The screen colour sampler. A pick puts the colour's hex text on the clipboard and then
// reports it on the main thread; a cancelled pick reports nothing.

#include <functional>

#include <QtCore/QString>

namespace quillmoor {

class ColorPicking {
public:
    virtual ~ColorPicking() = default;
    virtual void pick(std::function<void(const QString& hex)> completion) = 0;
};

}  // namespace quillmoor
