// Records a take from the default test input into the take folder and never
// stops: once two seconds are written it says so on stdout and holds the writer,
// waiting to be killed. The environment (ALSA configuration, XDG folders) comes
// from the test that runs it.
#include "platform/Defaults.h"
#include "platform/QuiltraError.h"
#include "recording/RecordingEngine.h"
#include "recording/TakePlan.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <thread>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("orvanta-studio"));
    Defaults defaults;
    RecordingEngine engine(defaults);
    engine.setOnRecordingBuffer([](const float* const*, int, qsizetype, double time) {
        if (time < 2.0)
            return;
        std::printf("recording\n");
        std::fflush(stdout);
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    });
    try {
        engine.start(TakePlan::takeFolder(), QStringLiteral("rec-crash.m4a"));
    } catch (const QuiltraError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return app.exec();
}
