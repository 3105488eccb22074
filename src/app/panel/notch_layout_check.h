#pragma once

// `--check-notch-layout`: lays a fresh panel out over a self-check store, shows it
// invisibly and checks that it hangs from the screen's top edge at its full size.

#include <expected>

#include <QtCore/QString>

namespace quillmoor::NotchLayoutCheck {

std::expected<QString, QString> run();

}  // namespace quillmoor::NotchLayoutCheck
