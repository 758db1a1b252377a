#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// What every fuzz target shares. A target defines LLVMFuzzerTestOneInput; libFuzzer
// drives it in the fuzz build, and FuzzReplay.cpp feeds it the committed corpus in
// the normal test suite, so an input that once broke a reader stays a test.

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fuzz
{

// The tests' fresh HOME and XDG tree for the process and a QCoreApplication, made
// once; the readers find their settings and folders there.
void prepareProcess();

// The input as bytes; shares nothing with the caller's buffer.
inline QByteArray bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// A folder of the process's tree that lives as long as the process.
QString scratchFolder();

// Stops the process with the message when a property the target checks is broken;
// libFuzzer then keeps the input as a crash.
[[noreturn]] void fail(const char* what, const QByteArray& detail = {});

} // namespace fuzz

#define FUZZ_CHECK(condition, detail)                                                              \
    do {                                                                                           \
        if (!(condition))                                                                          \
            fuzz::fail(#condition, detail);                                                        \
    } while (false)
