#pragma once

#include <QString>

#include <exception>

// The sentence to show for a caught failure: a QuiltraError's message, the failure a
// worker threw (it arrives wrapped), else the text of any other exception or a
// Japanese fallback. Any thread.
QString describeError(std::exception_ptr error);
