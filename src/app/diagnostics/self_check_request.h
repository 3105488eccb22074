#pragma once

// Whether a launch asks for a self-check rather than the app. It knows only the flags of
// both self-check tables, so the program can tell without holding the checks: they are a
// program of their own, which a request for one runs in the app's place.

#include <QtCore/QStringList>

namespace quillmoor::SelfCheckRequest {

// A flag and the arguments it takes, as the usage shows them: required ones in capitals,
// optional ones in brackets ("DIR [NAME]").
struct FlagUsage {
    QString flag;
    QString arguments;
};

// Every flag of the front door's rows and of the module table, with its arguments.
const QList<FlagUsage>& usages();
// The same flags alone.
const QStringList& flags();

// True when an argument is one of flags(), or the perspective preview is asked for
// through QUILLMOOR_PERSPECTIVE_PREVIEW=1.
bool requested(const QStringList& arguments);

// The self-check program's file: beside the app's, so both find the same resources.
QString programFile();

}  // namespace quillmoor::SelfCheckRequest
