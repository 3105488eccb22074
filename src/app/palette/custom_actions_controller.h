#pragma once

// Runs the user's custom actions and reports each result.

#include <functional>

#include <QtCore/QString>

#include "core/foundation/preferences.h"
#include "core/presentation/custom_action.h"

namespace quillmoor {

class CustomActionsController {
public:
    explicit CustomActionsController(Preferences& defaults) : m_defaults(defaults) {}
    CustomActionsController(const CustomActionsController&) = delete;
    CustomActionsController& operator=(const CustomActionsController&) = delete;

    // The action, whether it succeeded, the detail it reported.
    std::function<void(const CustomAction&, bool, const QString&)> onResult;

private:
    Preferences& m_defaults;
};

}  // namespace quillmoor
