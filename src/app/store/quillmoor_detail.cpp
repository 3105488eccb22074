/*
 * Gives each detail page its title: a metric page uses the metric's own label, the others a text
 * translated on each call.
 */
#include "app/store/quillmoor_detail.h"

#include <QtCore/QCoreApplication>

namespace quillmoor {

namespace {

// Joins the lambdas into one overload set, from which `std::visit` picks by page type. A page type
// added to the variant without a lambda in `title` fails to compile.
template <class... Cases>
struct Overloaded : Cases... {
    using Cases::operator()...;
};

QString detailText(const char* text) {
    return QCoreApplication::translate("Quillmoor", text);
}

}  // namespace

QString QuillmoorDetail::title() const {
    return std::visit(Overloaded{
                          [](const Metric& page) { return quillmoorMetricLabel(page.metric); },
                          //: Title of the session detail page.
                          [](const Thread&) { return detailText("Session details"); },
                          [](const Machines&) { return detailText("Machines"); },
                          [](const Signals&) { return detailText("Signals"); },
                          [](const Recap&) { return detailText("Weekly recap"); },
                          [](const Voice&) { return detailText("Voice prompt"); },
                          [](const Music&) { return detailText("Music"); },
                      },
                      page);
}

}  // namespace quillmoor
