#pragma once

#include "assist/ShortCandidate.h"
#include "assist/ShortExport.h"

#include <QDialog>
#include <QList>

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class QuiltraDocument;

// Proposes passages of the edited show and exports one as a short clip: a 9:16 cut of
// the camera with the video design, or an audiogram. The export runs on a worker and
// may outlive the sheet: it writes the sheet's state only while the sheet exists and
// reports a failure through onError in any case. Window-modal sheet; main thread.
class ShortsSheet final : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 520;
    static constexpr int kHeight = 560;

    // document outlives the sheet; the paths are absent for an unsaved project.
    ShortsSheet(QuiltraDocument& document, std::optional<QString> documentPath,
        std::optional<QString> primaryAudioPath, std::function<void(const QString&)> onError,
        QWidget* parent = nullptr);

    bool hasVideo() const;
    const QList<ShortCandidate>& candidates() const { return m_candidates; }
    ShortKind kind() const { return m_kind; }
    void setKind(ShortKind kind);
    bool isExporting() const { return m_isExporting; }
    double progress() const { return m_progress; }
    const std::optional<QString>& exportedPath() const { return m_exportedPath; }
    // The overlay's line: "音声を準備中…" below 2 %, then the whole percentage.
    static QString progressText(double progress);
    QString progressText() const { return progressText(m_progress); }

    // A row's click: checks, copies the project and starts the export.
    void exportShort(const ShortCandidate& candidate);

    QList<QAbstractButton*> rows() const { return m_rows; }
    QToolButton* videoKindButton() const { return m_videoKind; }
    QToolButton* audiogramKindButton() const { return m_audiogramKind; }
    QWidget* overlay() const { return m_overlay; }
    QLabel* kindDescription() const { return m_kindDescription; }

    // "mm:ss ・ N秒" of a row; hours are not shown.
    static QString timeLine(const ShortCandidate& candidate);

Q_SIGNALS:
    // The move dialog for a finished file has been opened.
    void moverPresented();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void restyle();
    void setProgress(double progress);
    void finishExport(const std::optional<QString>& output);
    void presentMover();

    QuiltraDocument& m_document;
    std::optional<QString> m_documentPath;
    std::optional<QString> m_primaryAudioPath;
    std::function<void(const QString&)> m_onError;

    QList<ShortCandidate> m_candidates;
    bool m_isExporting = false;
    double m_progress = 0;
    std::optional<QString> m_exportedPath;
    ShortKind m_kind = ShortKind::audiogram;

    QPushButton* m_close = nullptr;
    QList<QAbstractButton*> m_rows;
    QList<QLabel*> m_rowSymbols;
    QToolButton* m_videoKind = nullptr;
    QToolButton* m_audiogramKind = nullptr;
    QLabel* m_kindDescription = nullptr;
    QLabel* m_emptySymbol = nullptr;
    QWidget* m_overlay = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QLabel* m_progressLabel = nullptr;
};
