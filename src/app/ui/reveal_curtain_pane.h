#pragma once

#include <functional>

#include "core/curtain/curtain.h"

namespace quillmoor {

// A main-thread action that lifts the privacy curtain for one pane.
struct RevealCurtainPane {
    std::function<void(CurtainPane)> run;

    void operator()(CurtainPane pane) const {
        if (run)
            run(pane);
    }
};

}  // namespace quillmoor
