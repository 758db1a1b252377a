#pragma once

#include <QString>
#include <QTest>

namespace testsupport
{

// Rows of names from outside too long for any row that shows them, for a table with
// one QString column: long Japanese, markup with an ampersand and an emoji, and one
// word with nowhere to wrap.
inline void addLongNameRows()
{
    QTest::newRow("long Japanese") << QStringLiteral("とても長い番組名がここに入ります、").repeated(8);
    QTest::newRow("markup, ampersand, emoji")
        << QStringLiteral("<b>太字</b> & 🎙️ ") + QStringLiteral("番組名").repeated(40);
    QTest::newRow("one long word") << QStringLiteral("a").repeated(300);
}

} // namespace testsupport
