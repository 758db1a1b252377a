#include "app/DocumentWindow.h"

#include "app/TakeClosingDialog.h"
#include "editor/PipelineRun.h"
#include "editor/ProjectView.h"
#include "editor/ProjectViewModel.h"
#include "model/QuiltraDocument.h"
#include "platform/Defaults.h"
#include "platform/QuiltraError.h"
#include "recording/RecordingEngine.h"
#include "transcription/PipelineProgress.h"
#include "transcription/TranscriptionService.h"
#include "ui/AlertDialog.h"
#include "ui/CoachTourController.h"
#include "ui/ThemeRoot.h"
#include "ui/ToastCenter.h"
#include "ui/TourAnchors.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFuture>
#include <QFileInfo>
#include <QKeySequence>
#include <QLocale>
#include <QMenuBar>
#include <QTimer>
#include <QUndoStack>
#include <QVBoxLayout>

#include <utility>

namespace
{

constexpr int kAutosaveDelayMs = 5000;
// Continuous editing never leaves a quiet moment; this bounds what a crash loses.
constexpr int kAutosaveLongestMs = 30000;

} // namespace

DocumentWindow::DocumentWindow(std::unique_ptr<QuiltraDocument> document, QString packagePath,
    ThemeManager& themes, const EditorHost& host, QWidget* parent)
    : QMainWindow(parent)
    , m_document(std::move(document))
    , m_packagePath(std::move(packagePath))
{
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1200, 800);
    m_undo = new QUndoStack(this);
    m_toasts = new ToastCenter(this);
    m_tour = new CoachTourController(this);
    m_anchors = new TourAnchors(this);
    Defaults* defaults = host.defaults;
    if (!defaults) {
        m_ownDefaults = std::make_unique<Defaults>();
        defaults = m_ownDefaults.get();
    }
    ProjectViewModel::Context context { *m_document, m_packagePath, m_undo, *m_toasts, *m_tour,
        *defaults, host.bridgeRegistry, host.bridgeServer };
    m_editor = new ProjectViewModel(context,
        host.services ? host.services(*defaults) : EditorServices::standard(*defaults),
        host.factories, this);
    m_projectView = new ProjectView(*m_editor, *m_anchors, host.slots, this);
    setCentralWidget(m_projectView);
    new OrvantaThemeRoot(this, themes);

    QMenu* file = menuBar()->addMenu(QStringLiteral("ファイル"));
    QAction* openAction = file->addAction(QStringLiteral("開く…"));
    openAction->setShortcut(QKeySequence::Open);
    connect(openAction, &QAction::triggered, this, [this] {
        if (m_openCommand)
            m_openCommand();
    });
    file->addSeparator();
    QAction* saveAction = file->addAction(QStringLiteral("保存"));
    saveAction->setShortcut(QKeySequence::Save);
    connect(saveAction, &QAction::triggered, this, [this] { save(); });
    QAction* closeAction = file->addAction(QStringLiteral("閉じる"));
    closeAction->setShortcut(QKeySequence::Close);
    connect(closeAction, &QAction::triggered, this, &QWidget::close);
    file->addSeparator();
    QAction* quitAction = file->addAction(QStringLiteral("終了"));
    quitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q)); // whatever the platform theme
    connect(quitAction, &QAction::triggered, this, [this] {
        if (m_quitCommand)
            m_quitCommand();
        else
            QCoreApplication::quit();
    });
    QMenu* edit = menuBar()->addMenu(QStringLiteral("編集"));
    QAction* undo = m_undo->createUndoAction(this, QStringLiteral("取り消す"));
    undo->setShortcut(QKeySequence::Undo);
    QAction* redo = m_undo->createRedoAction(this, QStringLiteral("やり直す"));
    redo->setShortcut(QKeySequence::Redo);
    edit->addAction(undo);
    edit->addAction(redo);

    m_autosave = new QTimer(this);
    m_autosave->setSingleShot(true);
    m_autosave->setInterval(kAutosaveDelayMs);
    connect(m_autosave, &QTimer::timeout, this, [this] { save(); });
    m_autosaveDeadline = new QTimer(this);
    m_autosaveDeadline->setSingleShot(true);
    m_autosaveDeadline->setInterval(kAutosaveLongestMs);
    connect(m_autosaveDeadline, &QTimer::timeout, this, [this] { save(); });
    m_lastSaved = QDateTime::currentDateTime();
    connect(m_document.get(), &QuiltraDocument::projectChanged, this,
        &DocumentWindow::onProjectChanged);
    refreshTitle();
}

DocumentWindow::~DocumentWindow()
{
    // The editor's views and controllers may still write to the document as they go (a
    // drag cut short ends its gesture): they go while it lives, not after it.
    delete takeCentralWidget();
    delete m_editor;
    m_projectView = nullptr;
    m_editor = nullptr;
}

void DocumentWindow::onProjectChanged()
{
    m_dirty = true;
    refreshTitle();
    if (!m_packagePath.isEmpty()) {
        m_autosave->start();
        if (!m_autosaveDeadline->isActive())
            m_autosaveDeadline->start();
    }
}

void DocumentWindow::setAutosaveDelays(int quietMs, int longestMs)
{
    m_autosave->setInterval(quietMs);
    m_autosaveDeadline->setInterval(longestMs);
}

void DocumentWindow::refreshTitle()
{
    setWindowTitle(m_document->project().name + QStringLiteral(" — Orvanta Studio"));
}

bool DocumentWindow::save()
{
    m_autosave->stop();
    m_autosaveDeadline->stop();
    if (m_packagePath.isEmpty())
        return false;
    try {
        m_document->save(m_packagePath);
        m_dirty = false;
        m_lastSaved = QDateTime::currentDateTime();
        return true;
    } catch (const QuiltraError& e) {
        m_toasts->show(ToastMessage::make(e.message(), ToastMessage::Style::warning, 3.0));
    } catch (const std::exception&) {
        m_toasts->show(ToastMessage::make(
            QStringLiteral("保存できませんでした。"), ToastMessage::Style::warning, 3.0));
    }
    return false;
}

void DocumentWindow::discard()
{
    m_autosave->stop();
    m_autosaveDeadline->stop();
    m_dirty = false;
    close();
}

void DocumentWindow::offerClosingWithoutSaving()
{
    if (findChild<AlertDialog*>(QStringLiteral("saveFailed")))
        return;
    const QString when = QLocale(QLocale::Japanese).toString(m_lastSaved, QStringLiteral("H:mm"));
    AlertDialog* alert = AlertDialog::present(this,
        QStringLiteral("「") + m_document->project().name
            + QStringLiteral("」を保存できませんでした"),
        QStringLiteral(
            "保存せずに閉じると、%1 に保存したあとの変更(編集や取り込み)はすべて失われます。"
            "保存先に書き込めるようにしてから閉じれば、失われません。")
            .arg(when),
        { { QStringLiteral("キャンセル"), AlertDialog::Role::cancel, {} },
            { QStringLiteral("変更を破棄して閉じる"), AlertDialog::Role::destructive,
                [this] { discard(); } } });
    alert->setObjectName(QStringLiteral("saveFailed"));
}

bool DocumentWindow::isRecordingTake() const
{
    const RecordingEngine* recorder = m_editor->recordingEngine();
    return recorder && recorder->isRecording();
}

void DocumentWindow::requestClose(bool askAboutTake)
{
    m_askAboutTake = askAboutTake;
    close();
}

void DocumentWindow::askToFinishTake()
{
    for (const AlertDialog* shown : findChildren<AlertDialog*>(QStringLiteral("takeRunning")))
        if (shown->isVisible())
            return;
    AlertDialog* alert = AlertDialog::present(this,
        QStringLiteral("収録中です。収録を停止して保存してから閉じますか?"), QString(),
        { { QStringLiteral("キャンセル"), AlertDialog::Role::cancel,
              [this] {
                  m_askAboutTake = true;
                  Q_EMIT closeCancelled();
              } },
            { QStringLiteral("保存して閉じる"), AlertDialog::Role::defaultAction, [this] {
                 // A take that ended while the question was up has nothing to wait for.
                 if (!finishTakeThenClose())
                     close();
             } } });
    alert->setObjectName(QStringLiteral("takeRunning"));
}

bool DocumentWindow::finishTakeThenClose()
{
    if (m_finishingTake)
        return true;
    // The same path as the stop button: the files enter the project, then the window
    // saves it as it closes.
    QFuture<void> work = m_editor->finishTake ? m_editor->finishTake() : QFuture<void>();
    if (work.isFinished() || !work.isValid())
        return false;
    m_finishingTake = true;
    if (m_askAboutTake)
        showClosingProgress(new TakeClosingDialog(this));
    work.then(this, [this](QFuture<void>) {
        m_finishingTake = false;
        m_takeSavedForClose = true;
        close();
    });
    return true;
}

void DocumentWindow::showClosingProgress(TakeClosingDialog* dialog)
{
    if (m_closingProgress) {
        m_closingProgress->hide();
        m_closingProgress->deleteLater();
    }
    m_closingProgress = dialog;
    dialog->setWindowModality(Qt::WindowModal);
    dialog->show();
}

bool DocumentWindow::transcriptionRunning() const
{
    return m_editor->isPipelineStarting()
        || !m_editor->findChildren<PipelineRun*>(Qt::FindDirectChildrenOnly).isEmpty();
}

bool DocumentWindow::awaitBlocksThenClose()
{
    const PodProject& project = m_document->project();
    if (project.tracks.isEmpty() || !project.blocks.isEmpty())
        return false;
    // The editor's automatic run after a take, as after the stop button: begun, or
    // waiting for the keyring's answer about the cloud. Nothing can transcribe: the
    // track alone, as after the stop button.
    const ProjectViewModel& editor = *m_editor;
    if (!transcriptionRunning() && !(editor.hasAutoTranscribed() && editor.automaticRoute()))
        return false;
    m_awaitingBlocks = true;
    m_sawTranscriptionRun = false;
    connect(m_editor, &ProjectViewModel::pipelineRunEnded, this,
        &DocumentWindow::closeOnceTranscribed, Qt::UniqueConnection);
    connect(&m_editor->pipeline(), &PipelineProgress::changed, this,
        &DocumentWindow::closeOnceTranscribed, Qt::UniqueConnection);
    connect(&m_editor->transcription(), &TranscriptionService::isWorkingChanged, this,
        &DocumentWindow::closeOnceTranscribed, Qt::UniqueConnection);
    showClosingProgress(new TakeClosingDialog(
        [this] {
            m_awaitingBlocks = false;
            close();
        },
        this));
    closeOnceTranscribed();
    return true;
}

void DocumentWindow::closeOnceTranscribed()
{
    if (!m_awaitingBlocks)
        return;
    // The editor may start a second run of its own while the first ends; the window
    // goes once none is left, never under a run still working.
    for (PipelineRun* run : m_editor->findChildren<PipelineRun*>(Qt::FindDirectChildrenOnly))
        connect(run, &QObject::destroyed, this, &DocumentWindow::onTranscriptionRunGone,
            Qt::UniqueConnection);
    if (transcriptionRunning()) {
        m_sawTranscriptionRun = true;
        return;
    }
    if (!m_sawTranscriptionRun)
        return; // the automatic run has not begun yet
    m_awaitingBlocks = false;
    close();
}

void DocumentWindow::onTranscriptionRunGone()
{
    // Checked once the run has left the editor's children.
    QTimer::singleShot(0, this, &DocumentWindow::closeOnceTranscribed);
}

void DocumentWindow::closeEvent(QCloseEvent* event)
{
    if (m_finishingTake) {
        event->ignore();
        return;
    }
    if (isRecordingTake() && m_askAboutTake) {
        event->ignore();
        askToFinishTake();
        return;
    }
    // A take still recording or still being brought in ends first.
    if (finishTakeThenClose()) {
        event->ignore();
        return;
    }
    // A person waits for the take's blocks; a signal to end does not (the next open
    // starts the transcription of a project with a track and no blocks at once).
    if (m_awaitingBlocks && m_askAboutTake) {
        event->ignore();
        return;
    }
    m_awaitingBlocks = false;
    if (std::exchange(m_takeSavedForClose, false) && m_askAboutTake && awaitBlocksThenClose()) {
        event->ignore();
        return;
    }
    if (m_closingProgress)
        m_closingProgress->hide();
    // A project that cannot be written stays open unless the user gives up its
    // changes knowingly.
    if (m_dirty && !m_packagePath.isEmpty() && !save()) {
        event->ignore();
        m_askAboutTake = true;
        offerClosingWithoutSaving();
        Q_EMIT closeCancelled();
        return;
    }
    m_editor->handleDisappear();
    Q_EMIT closed(m_packagePath);
    QMainWindow::closeEvent(event);
}
