#include "platform/FaceDetector.h"
#include "support/TestMain.h"

#include <QImage>
#include <QPainter>

class tst_FaceDetector : public QObject
{
    Q_OBJECT

private:
    static QImage facePhoto()
    {
        return QImage(qEnvironmentVariable("QUILTRA_TEST_DATA")
            + QStringLiteral("/faces/astronaut-face.jpg"));
    }

private Q_SLOTS:
    void findsTheFaceOfAPhoto()
    {
        const QImage photo = facePhoto();
        QVERIFY(!photo.isNull());
        FaceDetector detector;
        const QList<QRectF> faces = detector.detect(photo);
        QCOMPARE(faces.size(), 1);
        // The face fills the middle of the cut-out photo.
        const QPointF c = faces.first().center();
        QVERIFY2(c.x() > 0.35 && c.x() < 0.65, qPrintable(QString::number(c.x())));
        QVERIFY2(c.y() > 0.3 && c.y() < 0.7, qPrintable(QString::number(c.y())));
        QVERIFY(faces.first().width() > 0.2 && faces.first().right() <= 1.0);
    }

    void rectsAreFractionsOfTheWholePicture()
    {
        // The same face on a canvas four times wider, at its right end.
        const QImage photo = facePhoto();
        QImage wide(photo.width() * 4, photo.height(), QImage::Format_RGB32);
        wide.fill(QColor(48, 56, 64));
        {
            QPainter p(&wide);
            p.drawImage(photo.width() * 3, 0, photo);
        }
        FaceDetector detector;
        const QList<QRectF> faces = detector.detect(wide);
        QCOMPARE(faces.size(), 1);
        QVERIFY(faces.first().center().x() > 0.8);
        QVERIFY(faces.first().center().y() > 0.3 && faces.first().center().y() < 0.7);
    }

    void picturesWithoutAFace_data()
    {
        QTest::addColumn<QImage>("image");
        QImage flat(320, 240, QImage::Format_RGB32);
        flat.fill(Qt::darkGray);
        QTest::newRow("flat grey") << flat;
        QTest::newRow("null") << QImage();
        QImage grey(64, 64, QImage::Format_Grayscale8);
        grey.fill(0);
        QTest::newRow("one channel") << grey;
    }

    void picturesWithoutAFace()
    {
        QFETCH(QImage, image);
        FaceDetector detector;
        QVERIFY(detector.detect(image).isEmpty());
    }
};

QUILTRA_TEST_MAIN(tst_FaceDetector)
#include "tst_FaceDetector.moc"
