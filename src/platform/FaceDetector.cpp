#include "platform/FaceDetector.h"

#include "platform/QuiltraError.h"

#include <QImage>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

namespace
{

const char* const kCascade = "/usr/share/opencv4/lbpcascades/lbpcascade_frontalface_improved.xml";

} // namespace

struct FaceDetector::State {
    cv::CascadeClassifier cascade;
    cv::Mat grey;
};

FaceDetector::FaceDetector()
    : m_state(std::make_unique<State>())
{
    bool loaded = false;
    try {
        loaded = m_state->cascade.load(kCascade);
    } catch (const cv::Exception&) {
        loaded = false;
    }
    if (!loaded)
        throw QuiltraError(
            QStringLiteral("FaceDetector"), 1, QStringLiteral("顔検出の準備ができませんでした。"));
}

FaceDetector::~FaceDetector() = default;

QList<QRectF> FaceDetector::detect(const QImage& image)
{
    QList<QRectF> faces;
    if (image.isNull() || image.width() < 1 || image.height() < 1)
        return faces;
    // The cascade wants one 8-bit channel; Qt's grey conversion weighs the colours
    // like OpenCV's own.
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    const cv::Mat view(grey.height(), grey.width(), CV_8UC1, const_cast<uchar*>(grey.constBits()),
        size_t(grey.bytesPerLine()));
    std::vector<cv::Rect> found;
    try {
        cv::equalizeHist(view, m_state->grey);
        m_state->cascade.detectMultiScale(m_state->grey, found);
    } catch (const cv::Exception&) {
        // A failed detection is a picture without faces.
        return faces;
    }
    const double w = grey.width();
    const double h = grey.height();
    faces.reserve(qsizetype(found.size()));
    for (const cv::Rect& r : found)
        faces.append(QRectF(r.x / w, r.y / h, r.width / w, r.height / h));
    return faces;
}
