#pragma once

// A detail page of the open panel, shown over the selected module's pane.

#include <variant>

#include <QtCore/QString>

#include "core/inbox/weekly_recap.h"

namespace quillmoor {

struct QuillmoorDetail {
    struct Metric {
        QuillmoorMetric metric;
        bool operator==(const Metric&) const = default;
    };
    struct Thread {
        QString id;
        bool operator==(const Thread&) const = default;
    };
    struct Machines { bool operator==(const Machines&) const = default; };
    struct Signals { bool operator==(const Signals&) const = default; };
    struct Recap { bool operator==(const Recap&) const = default; };
    struct Voice { bool operator==(const Voice&) const = default; };
    struct Music { bool operator==(const Music&) const = default; };

    std::variant<Metric, Thread, Machines, Signals, Recap, Voice, Music> page;

    static QuillmoorDetail metric(QuillmoorMetric metric) { return {Metric{metric}}; }
    static QuillmoorDetail thread(QString id) { return {Thread{std::move(id)}}; }
    static QuillmoorDetail machines() { return {Machines{}}; }
    static QuillmoorDetail signals() { return {Signals{}}; }
    static QuillmoorDetail recap() { return {Recap{}}; }
    static QuillmoorDetail voice() { return {Voice{}}; }
    static QuillmoorDetail music() { return {Music{}}; }

    // The page's name, as the Back button shows it; metric labels stay in English.
    QString title() const;

    bool operator==(const QuillmoorDetail&) const = default;
};

}  // namespace quillmoor
