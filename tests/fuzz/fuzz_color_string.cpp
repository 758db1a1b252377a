// Colour strings of the video design: whatever parses is written back as
// "#RRGGBB" and reads back to the same colour.
#include "fuzz/FuzzTarget.h"

#include "model/ColorString.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    const auto color = colorFromHex(QString::fromUtf8(input));
    if (!color)
        return 0;
    const QString written = hexString(*color);
    FUZZ_CHECK(written.size() == 7 && written.startsWith(QLatin1Char('#')), input);
    const auto back = colorFromHex(written);
    FUZZ_CHECK(back && back->rgb() == color->rgb(), input + " -> " + written.toUtf8());
    return 0;
}
