/*
 * Draws CameraPreviewView widgets into images and checks by their pixels, as well as by
 * showsPicture(), which view has the camera's picture. Only one view of a camera shows it at a
 * time: the claiming view that was updated last. Destroying that view hands the picture to another
 * one that still claims, and removing the camera turns the view black. init() waits for frames
 * first, so that a black image means the view has no picture rather than that no frame has come
 * yet.
 */
#include "CameraTestSupport.h"
#include "support/TestMain.h"

#include "camera/CameraCaptureEngine.h"
#include "camera/CameraPreviewView.h"
#include "platform/CameraDevices.h"

namespace
{

// True when every pixel is black: the view shows no picture.
bool isBlack(const QImage& image)
{
    // In RGB32 each pixel is one QRgb, which makes the cast of the scan line below valid. The
    // alpha byte is masked out there, so opaque black, 0xff000000, counts as black.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            if ((line[x] & 0xffffff) != 0)
                return false;
    }
    // An image without pixels ends up here too and counts as black.
    return true;
}

// grab() renders the widget although the tests never show it. The fixed format lets two shots be
// compared directly.
QImage shot(QWidget& view)
{
    return view.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

class TestCameraPreviewView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { cameratest::useTestCameras(); }
    void init();
    void cleanup();

    void onlyTheClaimingViewShowsThePicture();
    void closedClaimHandsThePictureBack();
    void mirroringFlipsThePicture();
    void pictureFillsTheViewAfterResize();
    void removedCameraTurnsBlack();
    void unknownCameraStaysBlack();

private:
    std::unique_ptr<CameraDevices> m_devices;
    std::unique_ptr<CameraCaptureEngine> m_engine;
};

void TestCameraPreviewView::init()
{
    m_devices = std::make_unique<CameraDevices>();
    m_engine = std::make_unique<CameraCaptureEngine>(*m_devices);
    m_engine->refreshCameras();
    m_engine->addCamera(QStringLiteral("a"));
    // If no frames come, the failed check makes Qt Test skip the test function.
    QVERIFY(cameratest::waitForFrames(*m_engine, QStringLiteral("a"), 2));
}

void TestCameraPreviewView::cleanup()
{
    // Reverse order of creation: the engine was constructed from the device list.
    m_engine.reset();
    m_devices.reset();
}

void TestCameraPreviewView::onlyTheClaimingViewShowsThePicture()
{
    CameraPreviewView thumbnail(*m_engine, QStringLiteral("a"), false, true);
    thumbnail.resize(160, 90);
    QVERIFY(thumbnail.showsPicture());
    QVERIFY(!isBlack(shot(thumbnail)));

    // The sheet opens: it claims, the thumbnail stops claiming and goes black.
    thumbnail.setClaim(false);
    CameraPreviewView sheet(*m_engine, QStringLiteral("a"), false, true);
    sheet.resize(320, 180);
    QVERIFY(sheet.showsPicture());
    QVERIFY(!thumbnail.showsPicture());
    QVERIFY(isBlack(shot(thumbnail)));
    QVERIFY(!isBlack(shot(sheet)));
    // New frames do not bring it back while it does not claim.
    QVERIFY(cameratest::waitForFrames(*m_engine, QStringLiteral("a"), 3));
    QVERIFY(isBlack(shot(thumbnail)));

    // Two claiming views: the one updated last holds the picture.
    thumbnail.setClaim(true);
    QVERIFY(thumbnail.showsPicture());
    QVERIFY(!sheet.showsPicture());
    QVERIFY(isBlack(shot(sheet)));
    // The sheet is not mirrored anyway, so this changes no setting. The call must still count as
    // an update and win the picture back.
    sheet.setMirrored(false); // an update of the sheet takes it again
    QVERIFY(sheet.showsPicture());
    QVERIFY(isBlack(shot(thumbnail)));
}

// The thumbnail claims throughout and is never called while the sheet is open. Destroying the
// sheet must be enough to give the picture back, with no setClaim() call.
void TestCameraPreviewView::closedClaimHandsThePictureBack()
{
    CameraPreviewView thumbnail(*m_engine, QStringLiteral("a"), false, true);
    thumbnail.resize(160, 90);
    {
        CameraPreviewView sheet(*m_engine, QStringLiteral("a"), false, true);
        QVERIFY(sheet.showsPicture());
        QVERIFY(!thumbnail.showsPicture());
    }
    QVERIFY(thumbnail.showsPicture());
    QVERIFY(!isBlack(shot(thumbnail)));
}

// The same frame drawn plain and mirrored: the two pictures are each other's mirror
// image, and turning mirroring off restores the plain one.
void TestCameraPreviewView::mirroringFlipsThePicture()
{
    CameraPreviewView view(*m_engine, QStringLiteral("a"), false, true);
    view.resize(320, 240); // the camera's own shape: nothing is cropped
    const QImage plain = shot(view);
    view.setMirrored(true);
    const QImage mirrored = shot(view);
    view.setMirrored(false);
    const QImage again = shot(view);
    // The first bound leaves room for small drawing differences. The second proves that the
    // picture is not symmetric: a symmetric one would pass the first check without being flipped.
    QVERIFY(cameratest::meanDifference(mirrored, plain.mirrored(true, false)) < 3);
    QVERIFY(cameratest::meanDifference(mirrored, plain) > 10);
    QCOMPARE(again, plain);
}

void TestCameraPreviewView::pictureFillsTheViewAfterResize()
{
    CameraPreviewView view(*m_engine, QStringLiteral("a"), false, true);
    // One size much wider than the camera's 4:3 shape, one much taller and one with odd sides.
    // Filling 400×100 takes a picture of 400×300 with 200 rows cropped; filling 100×400 takes one
    // about 533 wide.
    for (const QSize size : { QSize(400, 100), QSize(100, 400), QSize(37, 53) }) {
        view.resize(size);
        const QImage image = shot(view);
        // Aspect-fill: no black bars at any edge.
        for (const QPoint corner : { QPoint(0, 0), QPoint(size.width() - 1, size.height() - 1),
                 QPoint(0, size.height() / 2), QPoint(size.width() / 2, 0) }) {
            // The near corner would show a bar on either axis, the far one a gap from rounding
            // down. This relies on the test picture having no pure black at these points.
            const QRgb pixel = image.pixel(corner);
            QVERIFY2((pixel & 0xffffff) != 0,
                qPrintable(QStringLiteral("black at %1,%2 for %3×%4")
                               .arg(corner.x())
                               .arg(corner.y())
                               .arg(size.width())
                               .arg(size.height())));
        }
    }
}

void TestCameraPreviewView::removedCameraTurnsBlack()
{
    CameraPreviewView view(*m_engine, QStringLiteral("a"), false, true);
    view.resize(160, 90);
    QVERIFY(!isBlack(shot(view)));
    m_engine->removeCamera(QStringLiteral("a"));
    // Checked straight after the removal, with no event loop in between: the view must let go of
    // the picture at once.
    QVERIFY(!view.showsPicture());
    QVERIFY(isBlack(shot(view)));
}

// An id that was never added must give a working view without a picture.
void TestCameraPreviewView::unknownCameraStaysBlack()
{
    CameraPreviewView view(*m_engine, QStringLiteral("nowhere"), false, true);
    view.resize(160, 90);
    QVERIFY(!view.showsPicture());
    QVERIFY(isBlack(shot(view)));
}

QUILTRA_TEST_MAIN(TestCameraPreviewView)
#include "tst_CameraPreviewView.moc"
