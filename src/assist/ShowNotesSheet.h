#pragma once

#include <QDialog>
#include <QFutureWatcher>

#include "assist/ShowNotes.h"

class LanguageModel;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedLayout;
class QuiltraDocument;

// Show notes for the open project: generated once (model or fallback), then edited and
// copied. Nothing is stored; reopening starts afresh. Window-modal sheet; main thread.
class ShowNotesSheet final : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 560;
    static constexpr int kHeight = 620;

    enum class State { idle, generating, generated };

    // document and model outlive the sheet; without a model the notes are the plain ones.
    ShowNotesSheet(
        QuiltraDocument& document, const LanguageModel* model, QWidget* parent = nullptr);

    // "ショーノートを作る": reads the project now and builds the notes on a worker.
    void generate();
    // "コピー": the text as it stands (with the user's edits) to the clipboard.
    void copyText();

    State state() const;
    QString text() const;
    QPlainTextEdit* editor() const { return m_editor; }
    QPushButton* generateButton() const { return m_generate; }
    QPushButton* copyButton() const { return m_copy; }
    QPushButton* closeButton() const { return m_close; }

    // "New Project" shows as "エピソード".
    static QString showName(const QString& projectName);

protected:
    void changeEvent(QEvent* event) override;

private:
    void restyle();

    QuiltraDocument& m_document;
    const LanguageModel* m_model = nullptr;
    QStackedLayout* m_pages = nullptr;
    QLabel* m_symbol = nullptr;
    QPlainTextEdit* m_editor = nullptr;
    QPushButton* m_generate = nullptr;
    QPushButton* m_copy = nullptr;
    QPushButton* m_close = nullptr;
    QFutureWatcher<ShowNotesContent> m_watcher;
    QString m_showName; // read when generating starts
    bool m_isGenerating = false;
    bool m_didGenerate = false;
};
