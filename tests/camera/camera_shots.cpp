// Two lavfi test cameras in a small window: both previews live, the detail sheet taking
// one camera's picture, mirroring, and the add failures. Writes PNGs to argv[1].
#include "camera/CameraCaptureEngine.h"
#include "camera/CameraDetailSheet.h"
#include "camera/CameraPreviewView.h"
#include "platform/CameraDevices.h"
#include "platform/Defaults.h"
#include "ui/ThemeManager.h"
#include "ui/ThemeRoot.h"

#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

namespace
{

void waitFrames(CameraCaptureEngine& engine, int count)
{
    int seen = 0;
    auto c = QObject::connect(&engine, &CameraCaptureEngine::previewFrameChanged, &engine,
        [&](const QString&) { ++seen; });
    (void)QTest::qWaitFor([&] { return seen >= count; }, 20000);
    QObject::disconnect(c);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QUILTRA_TEST_CAMERAS"))
        qputenv("QUILTRA_TEST_CAMERAS",
            "a|テストカメラ A|size=640x360;b|テストカメラ B|size=640x360;"
            "noport|音声だけの機器|noport;busy|帯域の足りないカメラ|refuse");
    QApplication app(argc, argv);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());
    QDir().mkpath(out.absolutePath());
    auto save = [&](QWidget& w, const char* name) {
        w.grab().save(out.filePath(QString::fromLatin1(name)));
    };

    QTemporaryDir settings;
    Defaults defaults(settings.filePath(QStringLiteral("defaults.json")));
    ThemeManager themes(defaults);
    CameraDevices devices;
    CameraCaptureEngine engine(devices);
    engine.refreshCameras();
    engine.addCamera(QStringLiteral("a"));
    engine.addCamera(QStringLiteral("b"));
    CameraTuning portrait;
    portrait.rotation = RotationSetting::Deg90;
    engine.setTuning(portrait, QStringLiteral("b"));

    QWidget window;
    new OrvantaThemeRoot(&window, themes);
    window.setWindowTitle(QStringLiteral("カメラ"));
    auto* grid = new QGridLayout(&window);
    auto* viewA = new CameraPreviewView(engine, QStringLiteral("a"), false, true);
    auto* viewB = new CameraPreviewView(engine, QStringLiteral("b"), false, true);
    for (auto* v : { viewA, viewB })
        v->setMinimumSize(320, 180);
    grid->addWidget(new QLabel(QStringLiteral("テストカメラ A")), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("テストカメラ B(縦 90°)")), 0, 1);
    grid->addWidget(viewA, 1, 0);
    grid->addWidget(viewB, 1, 1);
    auto* status = new QLabel;
    status->setTextFormat(Qt::PlainText);
    grid->addWidget(status, 2, 0, 1, 2);
    QObject::connect(&engine, &CameraCaptureEngine::lastErrorChanged, status,
        [&] { status->setText(engine.lastError().value_or(QString())); });
    window.resize(700, 280);
    window.show();

    waitFrames(engine, 10);
    save(window, "1-two-cameras-live.png");

    // The sheet for B takes B's picture; the thumbnail of B goes black.
    viewB->setClaim(false);
    auto* sheet = new CameraDetailSheet(engine, QStringLiteral("b"),
        { { 0, QStringLiteral("ホスト") }, { 1, QStringLiteral("ゲスト") } });
    new OrvantaThemeRoot(sheet, themes);
    sheet->show();
    waitFrames(engine, 10);
    save(window, "2-window-while-sheet-open.png");
    save(*sheet, "3-detail-sheet.png");

    // Mirroring A from its tuning: previews only.
    CameraTuning mirrored;
    mirrored.mirror = true;
    engine.setTuning(mirrored, QStringLiteral("a"));
    viewA->setMirrored(true);
    waitFrames(engine, 4);
    save(window, "4-a-mirrored.png");

    sheet->close();
    delete sheet;
    viewB->setClaim(true);
    waitFrames(engine, 6);
    save(window, "5-sheet-closed.png");

    engine.addCamera(QStringLiteral("noport"));
    QTest::qWait(50);
    save(window, "6-no-port.png");
    engine.addCamera(QStringLiteral("busy"));
    QTest::qWait(50);
    save(window, "7-refused.png");
    return 0;
}
