#pragma once

#include "ui/CoachTourController.h"

#include <QList>
#include <QObject>

class Defaults;
class QuiltraDocument;

// The editor's first-run tour: its five steps, the user's own edits that move it
// past the steps waiting for them, and what its end stores. Main thread.
class EditTour final : public QObject
{
    Q_OBJECT
public:
    EditTour(QuiltraDocument& document, CoachTourController& tour, Defaults& defaults,
        QObject* parent = nullptr);

    static QList<TourStep> steps();
    // Starts the five steps, finishing through finish().
    void start();
    // Switched off: every guide stays away; run to its end: until the guides reset.
    void finish(bool suppressed);

private:
    void observe();

    QuiltraDocument& m_document;
    CoachTourController& m_tour;
    Defaults& m_defaults;
    bool m_hadBlocks = false;
    qsizetype m_deletedCount = 0;
    double m_boundsSignature = 0;
};
