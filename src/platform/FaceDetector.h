#pragma once

#include <QList>
#include <QRectF>

#include <memory>

class QImage;

// Finds frontal faces in a picture with OpenCV's LBP cascade from opencv-data. Rects
// are fractions of the picture, origin at the top-left corner, in the order the
// detector lists them. One thread at a time; separate detectors may run at once.
class FaceDetector final
{
public:
    // Loads the cascade. Throws QuiltraError when the cascade file cannot be read.
    FaceDetector();
    ~FaceDetector();
    FaceDetector(const FaceDetector&) = delete;
    FaceDetector& operator=(const FaceDetector&) = delete;

    // Faces in image; empty for a null picture.
    QList<QRectF> detect(const QImage& image);

private:
    struct State;
    std::unique_ptr<State> m_state;
};
