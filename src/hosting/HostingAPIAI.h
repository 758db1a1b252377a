#pragma once

#include "hosting/CutSuggestion.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QUrl>

// The hosting service's AI endpoints (asynchronous style and failures: see
// HostingAPI.h). All send the session token. A list answer must hold its key as a list
// of objects (else HostingAPIError::invalidResponse); single unreadable entries are
// skipped and the rest keep the answer's order.
namespace HostingAPI
{

struct TranscriptLine {
    qint64 index = 0; // chosen by the caller to find its block again
    QString text;
};

struct TopicGroup {
    QString title;
    QList<qint64> blockIndexes; // as the service gave them, unchecked
};

struct TopicProposal {
    QString title; // never empty
    QString note;
};

struct GeneratedAudio {
    QUrl localURL; // a file in the private temporary folder, the caller's from now on
    qint64 remainingThisMonth = 0;
};

// Downloads of generated audio larger than this are refused.
inline constexpr qint64 kMaxGeneratedAudioBytes = 100LL * 1024 * 1024;

QFuture<QList<TopicGroup>> suggestTopics(const QString& token, const QList<TranscriptLine>& lines);
QFuture<QList<CutSuggestion>> suggestCuts(const QString& token, const QList<TranscriptLine>& lines);
QFuture<QList<TopicProposal>> planTopics(
    const QString& token, const QString& episodeConcept, const QStringList& existing, qint64 count);
// The audio address must be https (plain http only on loopback), as must every
// redirect; the file is "gen-" + kind + "-" + UUID + ".mp3" in the temporary folder.
// A kind that cannot be part of a file name fails before anything is sent.
QFuture<GeneratedAudio> generateAudio(
    const QString& token, const QString& kind, const QString& prompt, double durationSec);

} // namespace HostingAPI
