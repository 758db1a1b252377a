// Show-template files as the template store finds them in its folder. A file that
// reads is saved again by the store and reads back as the same template.
#include "fuzz/FuzzTarget.h"

#include "library/ShowTemplateStore.h"

#include <QDir>
#include <QFile>

namespace
{

void emptyFolder(const QString& path)
{
    QDir folder(path);
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden))
        folder.remove(name);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::prepareProcess();
    const QByteArray input = fuzz::bytes(data, size);
    const QString folder = showTemplatesDirectory();
    emptyFolder(folder);
    QFile file(folder + QStringLiteral("/0F0F0F0F-0000-4000-8000-000000000000.ovtemplate"));
    if (!file.open(QIODevice::WriteOnly) || file.write(input) != input.size())
        fuzz::fail("cannot write the input");
    file.close();

    const QList<ShowTemplate> read = loadShowTemplates();
    FUZZ_CHECK(read.size() <= 1, input);
    if (read.isEmpty())
        return 0;
    emptyFolder(folder);
    if (!saveShowTemplate(read.first()))
        return 0; // an id that is not a UUID names no file
    const QList<ShowTemplate> again = loadShowTemplates();
    FUZZ_CHECK(again.size() == 1 && again.first() == read.first(), input);
    return 0;
}
