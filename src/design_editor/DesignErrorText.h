#pragma once

#include <QString>

#include <exception>

// The sentence a failure shows in the design screen's alerts and status lines: a
// QuiltraError's own message (hosting errors included), a fixed one for data that
// does not read, and a general one for anything else.
QString designErrorText(std::exception_ptr error);
