#pragma once

#include "model/PlannedTopic.h"

#include <QFrame>
#include <QString>

// One planned topic in the planner's list: its done check, title (struck through when
// done, marked when the AI suggested it), note, the key-phrase button and the phrases.
// Main thread.
class PlannedTopicRow final : public QFrame
{
    Q_OBJECT
public:
    // loadingPhrases: this topic's phrases are being made; canAskPhrases: the button
    // is on (no other request running and the model answers).
    PlannedTopicRow(const PlannedTopic& topic, bool loadingPhrases, bool canAskPhrases,
        QWidget* parent = nullptr);

Q_SIGNALS:
    void doneToggled(const QString& id);
    void keyPhrasesRequested(const QString& id);
};
