#pragma once
// Helpers shared by the files of the Uroutine unit; not for other callers.

#include "platform/db/Errors.h"

#include <QString>

namespace uroutine {

// The text for the interface language: French for 1, English for 2, empty
// otherwise (the unit's routines show empty texts in Arabic).
QString texts(const char *french, const char *english);

// An engine error caught by a routine: logged under `module`, beep, error
// box (with the normal cursor) showing the engine's message and a line break.
void showEngineError(const tdv::db::EngineError &e, const QString &module);

} // namespace uroutine
