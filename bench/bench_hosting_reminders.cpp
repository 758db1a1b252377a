// Counting the recordings that wait for editing over a library of 500 packages
// (what every re-plan without a count does), beside reading the same project files
// with cat. The packages come in every kind the count meets: unedited recordings,
// edited ones of 1,000 blocks with the list first or after every other member,
// projects without media, and damaged text.
#include "hosting/EditReminders.h"
#include "model/PodProject.h"
#include "model/ProjectPackage.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace
{

constexpr int kPackages = 500;
constexpr int kKinds = 5; // the first kind is the one counted

const QString& library()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString folder = dir.filePath(QStringLiteral("Library"));
        PodProject p;
        p.name = QStringLiteral("ベンチマーク");
        Track t;
        t.fileName = QStringLiteral("take.wav");
        p.tracks.append(t);
        for (int i = 0; i < 1000; ++i) {
            TranscriptBlock b;
            b.start = i * 2.0;
            b.end = b.start + 1.8;
            b.text = QStringLiteral("今日はいい天気ですね、本当に。");
            b.words = { WordTimestamp { QStringLiteral("今日は"), b.start, b.start + 0.5 },
                WordTimestamp { QStringLiteral("いい天気"), b.start + 0.5, b.end } };
            p.blocks.append(b);
        }
        const QByteArray edited = projectpackage::encodeProject(p);
        const QByteArray blocksList = QJsonDocument(
            QJsonDocument::fromJson(edited).object().value(QStringLiteral("blocks")).toArray())
                                          .toJson(QJsonDocument::Compact);
        p.blocks.clear();
        const QByteArray unedited = projectpackage::encodeProject(p);
        // Written by hand or by another program: the blocks after every other member.
        QByteArray blocksLast = unedited;
        if (!blocksLast.contains("\"blocks\":[],"))
            qFatal("the project text changed its shape");
        blocksLast.replace("\"blocks\":[],", "");
        blocksLast.chop(1);
        blocksLast += ",\"blocks\":" + blocksList + '}';
        p.tracks.clear();
        const QByteArray noMedia = projectpackage::encodeProject(p);
        const QByteArray damaged = unedited.left(unedited.size() / 2);
        const QByteArray kinds[kKinds] = { unedited, edited, blocksLast, noMedia, damaged };
        for (int i = 0; i < kPackages; ++i) {
            const QString package = folder + QStringLiteral("/p%1.quiltra").arg(i);
            QDir().mkpath(package);
            QFile f(package + QStringLiteral("/project.json"));
            if (!f.open(QIODevice::WriteOnly))
                qFatal("cannot write the library");
            f.write(kinds[i % kKinds]);
        }
        return folder;
    }();
    return path;
}

void BM_CountUnedited500Packages(benchmark::State& state)
{
    const QString folder = library();
    for (auto _ : state) {
        const int count = countUneditedProjects(folder);
        if (count != kPackages / kKinds)
            state.SkipWithError("wrong count");
    }
}
BENCHMARK(BM_CountUnedited500Packages)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CatSameFiles(benchmark::State& state)
{
    const QString folder = library();
    for (auto _ : state) {
        QProcess cat;
        cat.setStandardOutputFile(QProcess::nullDevice());
        cat.start(QStringLiteral("sh"),
            { QStringLiteral("-c"), QStringLiteral("cat \"$0\"/*.quiltra/project.json"), folder });
        cat.waitForFinished(-1);
    }
}
BENCHMARK(BM_CatSameFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
