/*
 * Keeps a side panel in step with the project: user actions and model answers become edits of the
 * document, its projectChanged signal leads to rebuild, and rebuild redraws the planner or the
 * outline. Topic edits pass through one helper that first closes the running burst of theme
 * typing, so undo steps stay apart. Requests to the model or the hosting service come back on the
 * main thread, with a member flag or id marking each kind as under way. While the panel is hidden,
 * rebuild just marks it stale, and showEvent does the work later. Rows and outline are compared
 * with their last inputs before being rebuilt.
 */
#include "assist/TopicPlannerPanel.h"

#include "assist/views/PlannedTopicRow.h"
#include "assist/views/PlannerStyle.h"
#include "hosting/HostingAPI.h"
#include "model/GestureUndo.h"
#include "model/PackageFiles.h"
#include "model/QuiltraDocument.h"
#include "platform/AppPaths.h"
#include "platform/FinishedOn.h"
#include "platform/LanguageModel.h"
#include "platform/QuiltraError.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QUndoStack>
#include <QVBoxLayout>

#include <algorithm>

using namespace plannerstyle;

namespace
{

// The timer restarts on every change, so this is the pause that ends a burst, not its length:
// changes at 0, 600 and 1400 ms form one burst that ends at 2400 ms.
constexpr int kThemeBurstMs = 1000;

// Needs a non-null exception pointer, because rethrowing a null one is undefined. whenDone calls
// it from inside a catch block, where the current exception exists.
QString errorText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const QuiltraError& e) {
        // Caught ahead of std::exception so that the user reads the program's own message instead
        // of a generic what() text.
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("不明なエラー");
}

// Runs done(result) or failed(error) on the main thread when the future ends.
template <typename T>
void whenDone(QObject* context, QFuture<T> future, std::function<void(const T&)> done,
    std::function<void(const QString&)> failed)
{
    whenFinishedOn(context, future, [done, failed](QFuture<T> finished) {
        try {
            // result() rethrows whatever ended the future in failure, so success and failure both
            // pass through this try. An exception thrown by done lands in the same catch and is
            // reported through failed.
            const T result = finished.result();
            done(result);
        } catch (...) {
            failed(errorText(std::current_exception()));
        }
    });
}

} // namespace

TopicPlannerPanel::TopicPlannerPanel(
    QuiltraDocument& document, const LanguageModel& model, Hooks hooks, QWidget* parent)
    : QWidget(parent)
    , m_document(document)
    , m_model(model)
    , m_hooks(std::move(hooks))
{
    // The two token hooks are defaulted together. A host that supplies sessionToken alone leaves
    // sessionTokenAsync unset, and readSignedIn then asks the host's hook instead of the hosting
    // service.
    if (!m_hooks.sessionToken) {
        m_hooks.sessionToken = [] { return HostingAPI::loadSessionToken(); };
        if (!m_hooks.sessionTokenAsync)
            m_hooks.sessionTokenAsync = [] { return HostingAPI::loadSessionTokenAsync(); };
    }
    if (!m_hooks.planTopics)
        m_hooks.planTopics = &HostingAPI::planTopics;
    if (!m_hooks.chooseNoteDestination)
        m_hooks.chooseNoteDestination = [](QWidget* parent, const QString& name) {
            return QFileDialog::getSaveFileName(parent,
                QStringLiteral("エピソードノートを書き出し"), QDir::home().filePath(name),
                QStringLiteral("Markdown (*.md)"));
        };
    setFixedWidth(kWidth);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Header bar.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 12, 12, 12);
    header->setSpacing(8);
    m_headerIcon = new QLabel;
    m_headerTitle = new QLabel;
    QFont headline = m_headerTitle->font();
    headline.setBold(true);
    m_headerTitle->setFont(headline);
    m_noteButton = new QToolButton;
    m_noteButton->setIcon(icon(QStringLiteral("square.and.arrow.up"), kGray));
    m_noteButton->setAutoRaise(true);
    m_noteButton->setToolTip(QStringLiteral("エピソードノート(Markdown)を書き出し"));
    m_progress = smallLabel(QString(), -2, false);
    header->addWidget(m_headerIcon);
    header->addWidget(m_headerTitle);
    header->addStretch();
    header->addWidget(m_noteButton);
    header->addWidget(m_progress);
    root->addLayout(header);
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    root->addWidget(line);

    m_faces = new QStackedWidget;
    root->addWidget(m_faces, 1);

    // Planner face.
    auto* planner = new QWidget;
    auto* plannerColumn = new QVBoxLayout(planner);
    plannerColumn->setContentsMargins(8, 8, 8, 0);
    plannerColumn->setSpacing(6);
    auto* themeTitle = smallLabel(QStringLiteral("今日のテーマ・話したいこと"));
    m_theme = new QPlainTextEdit;
    m_theme->setMinimumHeight(80);
    m_theme->setMaximumHeight(140);
    m_suggest = new QPushButton;
    auto* hint = smallLabel(
        QStringLiteral(
            "テーマがあればそれに沿って、空なら幅広い話題から、AIが話のタネを出します。"),
        -3);
    m_requirement = smallLabel(
        QStringLiteral("AI提案には「番組」タブでのサインイン(または端末内の言語モデル)が必要です。"
                       "手動追加は使えます。"),
        -3);
    plannerColumn->addWidget(themeTitle);
    plannerColumn->addWidget(m_theme);
    plannerColumn->addWidget(m_suggest);
    plannerColumn->addWidget(hint);
    plannerColumn->addWidget(m_requirement);
    m_waysIn = new QWidget;
    auto* ways = new QHBoxLayout(m_waysIn);
    ways->setContentsMargins(0, 0, 0, 0);
    ways->setSpacing(6);
    // A hook left unset gets no button, so waysInButtons can come back empty and rebuild then
    // hides the whole strip. The hooks are read here once, at construction.
    const auto wayIn = [&](const QString& title, const std::function<void()>& action) {
        if (!action)
            return;
        auto* button = new QPushButton(title);
        button->setCursor(Qt::PointingHandCursor);
        connect(button, &QPushButton::clicked, this, action);
        ways->addWidget(button);
    };
    wayIn(QStringLiteral("この端末の言語モデルを設定"), m_hooks.openConnectionSettings);
    wayIn(QStringLiteral("サインイン"), m_hooks.signIn);
    ways->addStretch();
    plannerColumn->addWidget(m_waysIn);
    plannerColumn->addWidget(smallLabel(QStringLiteral("トピック(ドラッグで並べ替え)"), -1));
    m_topics = new QListWidget;
    m_topics->setDragDropMode(QAbstractItemView::InternalMove);
    m_topics->setSelectionMode(QAbstractItemView::SingleSelection);
    m_topics->setContextMenuPolicy(Qt::CustomContextMenu);
    m_topics->setFrameShape(QFrame::NoFrame);
    m_topics->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    plannerColumn->addWidget(m_topics, 1);
    auto* addRow = new QHBoxLayout;
    addRow->setSpacing(6);
    m_addField = new QLineEdit;
    m_addField->setPlaceholderText(QStringLiteral("トピックを追加"));
    m_addButton = new QToolButton;
    m_addButton->setIcon(icon(QStringLiteral("plus.circle.fill"), kPurple, 20));
    m_addButton->setAutoRaise(true);
    addRow->addWidget(m_addField, 1);
    addRow->addWidget(m_addButton);
    plannerColumn->addLayout(addRow);
    auto* statusLine = new QFrame;
    statusLine->setFrameShape(QFrame::HLine);
    plannerColumn->addWidget(statusLine);
    m_status = smallLabel(QString(), -3);
    m_status->setContentsMargins(2, 10, 2, 10);
    plannerColumn->addWidget(m_status);
    // rebuild picks the face by index, 0 for the planner and 1 for the outline, so the order of
    // the two addWidget calls on m_faces matters.
    m_faces->addWidget(planner);

    // Outline face.
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_outline = new TopicOutline;
    scroll->setWidget(m_outline);
    connect(m_outline, &TopicOutline::sectionToggled, this, &TopicPlannerPanel::toggleSection);
    connect(m_outline, &TopicOutline::jumpRequested, this, [this](const QString& id) {
        if (m_hooks.jumpToBlock)
            m_hooks.jumpToBlock(id);
    });
    connect(m_outline, &TopicOutline::deleteRequested, this, [this](const QList<QString>& ids) {
        if (m_hooks.deleteBlocks)
            m_hooks.deleteBlocks(ids);
    });
    m_faces->addWidget(scroll);

    connect(m_suggest, &QPushButton::clicked, this, &TopicPlannerPanel::suggestIdeas);
    connect(m_addField, &QLineEdit::returnPressed, this, &TopicPlannerPanel::addTopic);
    connect(m_addButton, &QToolButton::clicked, this, &TopicPlannerPanel::addTopic);
    connect(m_addField, &QLineEdit::textChanged, this,
        [this] { m_addButton->setEnabled(!trimmedTopicText(m_addField->text()).isEmpty()); });
    connect(m_noteButton, &QToolButton::clicked, this, &TopicPlannerPanel::exportEpisodeNote);
    connect(m_theme, &QPlainTextEdit::textChanged, this, &TopicPlannerPanel::onThemeEdited);
    connect(
        m_topics, &QWidget::customContextMenuRequested, this, &TopicPlannerPanel::showTopicMenu);
    connect(m_topics->model(), &QAbstractItemModel::rowsMoved, this,
        [this](const QModelIndex&, int start, int end, const QModelIndex&, int row) {
            // Moves reported while rebuildTopics refills the list are not the user's and must not
            // be written back to the project.
            if (m_rebuilding)
                return;
            // The rows are copied into a set that the queued lambda owns, since the signal's
            // arguments are gone by the time it runs.
            QSet<int> sources;
            for (int i = start; i <= end; ++i)
                sources.insert(i);
            // Rebuilt from the project afterwards, outside the view's own drop handling.
            QMetaObject::invokeMethod(
                this, [this, sources, row] { moveTopics(sources, row); }, Qt::QueuedConnection);
        });
    connect(&m_document, &QuiltraDocument::projectChanged, this, &TopicPlannerPanel::rebuild);
    m_themeBurst.setSingleShot(true);
    m_themeBurst.setInterval(kThemeBurstMs);
    connect(&m_themeBurst, &QTimer::timeout, this, &TopicPlannerPanel::finishThemeEdit);
    m_assessTimer.setInterval(kCheckIntervalMs);
    connect(&m_assessTimer, &QTimer::timeout, this, &TopicPlannerPanel::runAutoCheck);
    // Ticks for the panel's whole life, hidden or not. runAutoCheck decides on each tick whether
    // there is anything to do.
    m_assessTimer.start();
    // textChanged has not fired for the empty field yet, so its handler has had no chance to
    // disable the button.
    m_addButton->setEnabled(false);
    // The panel is not visible during construction, so this just sets m_stale and the first
    // showEvent builds the contents.
    rebuild();
    readSignedIn();
}

// Updates m_signedIn from whichever token hook is set. It rebuilds only when the answer differs
// from the last one, so repeated calls from refresh and showEvent cost no extra redraw.
void TopicPlannerPanel::readSignedIn()
{
    const auto take = [this](const std::optional<QString>& token) {
        // An empty token counts as signed out, the same as no token.
        const bool signedIn = token && !token->isEmpty();
        if (signedIn == m_signedIn)
            return;
        m_signedIn = signedIn;
        rebuild();
    };
    if (!m_hooks.sessionTokenAsync) {
        take(m_hooks.sessionToken());
        return;
    }
    // Taking the future instead of its value lets the continuation run after a failure too. With
    // this as context it runs on the panel's thread, and it is dropped if the panel has been
    // destroyed.
    m_hooks.sessionTokenAsync().then(this, [take](QFuture<std::optional<QString>> token) {
        std::optional<QString> value;
        try {
            value = token.result();
        } catch (...) {
            // Locked or not answering: signed out until it answers.
        }
        take(value);
    });
}

// May return null, when the hook is unset or has no stack to give. Callers pass the null on or
// check it before reading the index.
QUndoStack* TopicPlannerPanel::undoStack() const
{
    return m_hooks.undoStack ? m_hooks.undoStack() : nullptr;
}

// The common path for changes to the planned topics. Ending the theme burst first means that
// typing after this change starts its own undo step. Nothing is redrawn here: the rows follow from
// projectChanged.
void TopicPlannerPanel::edit(const std::function<void(QList<PlannedTopic>&)>& change)
{
    finishThemeEdit();
    m_document.updateProject(undoStack(), [&change](PodProject& p) { change(p.plannedTopics); });
}

// Refreshes before emitting, so listeners find a visible panel already showing the new text. On a
// hidden panel statusText() is current at once, while the label waits for the next show.
void TopicPlannerPanel::setStatusText(const QString& text)
{
    m_statusText = text;
    refresh();
    Q_EMIT statusTextChanged();
}

// Without the hook the panel shows the planner.
bool TopicPlannerPanel::isRecordingFace() const
{
    return m_hooks.isRecordingMode ? m_hooks.isRecordingMode() : true;
}

// Covers topic suggestions, which can use either source. Key phrases and the coverage check need
// m_model itself and test it directly, so a sign-in alone does not enable them.
bool TopicPlannerPanel::isAIAvailable() const
{
    return m_model.isAvailable() || m_signedIn;
}

QList<QPushButton*> TopicPlannerPanel::waysInButtons() const
{
    return m_waysIn ? m_waysIn->findChildren<QPushButton*>() : QList<QPushButton*>();
}

// Rebuilds even if the sign-in state is unchanged, because the hooks it reads, such as the
// recording state, send the panel no signal of their own.
void TopicPlannerPanel::refresh()
{
    readSignedIn();
    rebuild();
}

void TopicPlannerPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    readSignedIn();
    // If the sign-in state changed synchronously just above, that rebuild has already cleared
    // m_stale and this one is skipped.
    if (m_stale)
        rebuild();
}

void TopicPlannerPanel::rebuild()
{
    // A hidden panel builds nothing; it catches up when shown.
    if (!isVisible()) {
        m_stale = true;
        return;
    }
    m_stale = false;
    const PodProject& p = m_document.project();
    const bool recording = isRecordingFace();
    m_headerIcon->setPixmap(
        icon(recording ? QStringLiteral("doc.text") : QStringLiteral("list.bullet"), kPurple)
            .pixmap(16, 16));
    m_headerTitle->setText(
        recording ? QStringLiteral("トピックプランナー") : QStringLiteral("目次"));
    // The same condition makes exportEpisodeNote return early; keep the two in step, or the button
    // would be enabled and do nothing.
    m_noteButton->setEnabled(!p.plannedTopics.isEmpty() || !p.groups.isEmpty());
    const int done = completedTopicCount(p.plannedTopics);
    m_progress->setVisible(recording && !p.plannedTopics.isEmpty());
    m_progress->setText(QStringLiteral("%1/%2").arg(done).arg(p.plannedTopics.size()));
    // The badge turns green when all topics are done: 2 of 5 gives a grey 2/5, 5 of 5 a green 5/5.
    // With no topics the counts are equal as well, but the badge is hidden then.
    m_progress->setStyleSheet(
        QStringLiteral("padding: 3px 8px; border-radius: 8px; background: %1;")
            .arg(done == p.plannedTopics.size() ? QStringLiteral("rgba(52,199,89,0.2)")
                                                : QStringLiteral("rgba(142,142,147,0.15)")));
    m_faces->setCurrentIndex(recording ? 0 : 1);
    if (recording) {
        // An editor with focus is left alone, since setPlainText would throw away the cursor
        // position and the editor's own undo history in the middle of typing.
        if (!m_theme->hasFocus() && m_theme->toPlainText() != p.showTheme) {
            // Without the blocker, setPlainText would fire textChanged and onThemeEdited would
            // record the project's own text as a user edit with an undo step.
            const QSignalBlocker block(m_theme);
            m_theme->setPlainText(p.showTheme);
        }
        m_suggest->setText(m_isSuggesting
                ? QStringLiteral("提案中…")
                : (p.plannedTopics.isEmpty() ? QStringLiteral("AIでトピックを提案")
                                             : QStringLiteral("AIでトピックを追加提案")));
        m_suggest->setIcon(m_isSuggesting ? QIcon() : icon(QStringLiteral("sparkles"), kPurple));
        const bool ai = isAIAvailable();
        m_suggest->setEnabled(!m_isSuggesting && ai);
        m_requirement->setVisible(!ai);
        m_waysIn->setVisible(!ai && !waysInButtons().isEmpty());
        // Uses the model's own availability, not ai, because the key phrase button on each row
        // works with m_model alone.
        TopicRowsInput input { p.plannedTopics, m_keyPhraseLoadingID, m_model.isAvailable() };
        // An empty m_builtTopics compares unequal to any input, which is how moveTopics forces a
        // rebuild. Skipping equal inputs keeps the list's selection and scroll position through
        // unrelated project changes.
        if (m_builtTopics != input) {
            rebuildTopics();
            m_builtTopics = std::move(input);
        }
        m_status->setText(statusRowText());
    } else {
        // rebuildOutline hands over the whole project, but only changes to these four inputs
        // trigger it. A project field newly shown in the outline has to be added here, or its
        // changes would not appear.
        OutlineInput input { p.groups, p.blocks, p.markers, m_collapsed };
        if (m_builtOutline != input) {
            rebuildOutline();
            m_builtOutline = std::move(input);
        }
    }
}

// Recording messages take precedence over m_statusText. A failed suggestion during recording is
// therefore kept in statusText() but shows in this row only after the recording ends.
QString TopicPlannerPanel::statusRowText() const
{
    const bool recording = m_hooks.isRecording && m_hooks.isRecording();
    const bool live = m_hooks.liveTranscriptionEnabled && m_hooks.liveTranscriptionEnabled();
    if (recording && live && m_model.isAvailable())
        return m_isAssessing ? QStringLiteral("話した内容と照合中…")
                             : QStringLiteral("収録中: 話し終えたトピックに自動チェックします");
    if (recording)
        return QStringLiteral("自動チェックにはライブ文字起こしと端末内の言語モデルが必要です");
    if (!m_statusText.isEmpty())
        return m_statusText;
    return QStringLiteral("収録中はライブ文字起こしと照合して自動チェックされます");
}

void TopicPlannerPanel::rebuildTopics()
{
    // Tells the rowsMoved handler that the changes come from here and not from a drag.
    m_rebuilding = true;
    m_topics->clear();
    for (const PlannedTopic& topic : m_document.project().plannedTopics) {
        auto* item = new QListWidgetItem(m_topics);
        // The id ties a row to its topic; showTopicMenu reads it back, so it does not depend on
        // row numbers matching the project.
        item->setData(Qt::UserRole, topic.id);
        // One key phrase request runs at a time, so while any topic is loading the last argument
        // is false for all rows, not just the loading one.
        auto* row = new PlannedTopicRow(topic, m_keyPhraseLoadingID == topic.id,
            !m_keyPhraseLoadingID && m_model.isAvailable());
        connect(row, &PlannedTopicRow::doneToggled, this, &TopicPlannerPanel::toggleDone);
        connect(row, &PlannedTopicRow::keyPhrasesRequested, this,
            &TopicPlannerPanel::requestKeyPhrases);
        // The item has no text of its own to size it, so it takes the height of its widget plus 6
        // pixels.
        item->setSizeHint(row->sizeHint() + QSize(0, 6));
        m_topics->setItemWidget(item, row);
    }
    m_rebuilding = false;
}

void TopicPlannerPanel::showTopicMenu(const QPoint& pos)
{
    QListWidgetItem* item = m_topics->itemAt(pos);
    if (!item)
        return;
    const QString id = item->data(Qt::UserRole).toString();
    const QList<PlannedTopic>& topics = m_document.project().plannedTopics;
    const auto topic = std::find_if(
        topics.cbegin(), topics.cend(), [&id](const PlannedTopic& t) { return t.id == id; });
    if (topic == topics.cend())
        return;
    // exec runs a nested event loop in which the project may change. The actions therefore carry a
    // copy of the id and look the topic up again; the iterator above must not be used once the
    // menu is open.
    QMenu menu(this);
    if (!topic->keyPhrases.isEmpty()) {
        menu.addAction(
            QStringLiteral("キーフレーズを消す"), this, [this, id] { clearKeyPhrases(id); });
        menu.addSeparator();
    }
    menu.addAction(QStringLiteral("上へ移動"), this, [this, id] { moveTopic(id, -1); });
    menu.addAction(QStringLiteral("下へ移動"), this, [this, id] { moveTopic(id, 1); });
    menu.addSeparator();
    menu.addAction(QStringLiteral("削除"), this, [this, id] { deleteTopic(id); });
    // For a scroll area the requested position is in viewport coordinates, so it is mapped from
    // the viewport and not from the list.
    menu.exec(m_topics->viewport()->mapToGlobal(pos));
}

void TopicPlannerPanel::addTopic()
{
    const QString title = trimmedTopicText(m_addField->text());
    // Return in the field reaches this method even while the add button is disabled, so blank text
    // is checked again here.
    if (title.isEmpty())
        return;
    m_addField->clear();
    edit([&title](QList<PlannedTopic>& topics) {
        PlannedTopic topic;
        topic.title = title;
        topics.append(topic);
    });
}

void TopicPlannerPanel::toggleDone(const QString& id)
{
    edit([&id](QList<PlannedTopic>& topics) {
        for (PlannedTopic& t : topics) {
            if (t.id == id) {
                t.isDone = !t.isDone;
                return;
            }
        }
    });
}

// Exchanges the topic with the one step places away, which for a step of 1 or -1 amounts to moving
// it. A target outside the list is ignored: index 0 with step -1 gives -1, and index 2 of three
// topics with step 1 gives 3.
void TopicPlannerPanel::moveTopic(const QString& id, int step)
{
    edit([&id, step](QList<PlannedTopic>& topics) {
        for (qsizetype i = 0; i < topics.size(); ++i) {
            if (topics.at(i).id != id)
                continue;
            const qsizetype target = i + step;
            if (target >= 0 && target < topics.size())
                topics.swapItemsAt(i, target);
            return;
        }
    });
}

void TopicPlannerPanel::deleteTopic(const QString& id)
{
    edit([&id](QList<PlannedTopic>& topics) {
        topics.removeIf([&id](const PlannedTopic& t) { return t.id == id; });
    });
}

// Both arguments count rows in the order before the drag, as Qt reports them. Dragging the first
// of three topics to the end arrives as sources {0} and destination 3, not 2.
void TopicPlannerPanel::moveTopics(const QSet<int>& sources, int destination)
{
    m_builtTopics.reset(); // the list moved its rows itself: build them again in any case
    edit([&](QList<PlannedTopic>& topics) { topics = movedTopics(topics, sources, destination); });
}

void TopicPlannerPanel::onThemeEdited()
{
    const QString text = m_theme->toPlainText();
    // Written at once so everything reading the project sees it; one step per burst,
    // pushed as the burst begins so that an undo pressed while typing takes it back.
    // A step pushed or undone meanwhile begins a new burst.
    QUndoStack* stack = undoStack();
    // The burst goes on only while its own step is on top of the stack. If the first keystroke
    // moves the index from 4 to 5, later ones find 5 and add nothing; another edit (6) or an undo
    // (4) makes the next keystroke push a new step. Without a stack this is false each time.
    const bool continues = m_themeStepIndex && stack && stack->index() == *m_themeStepIndex;
    // A full copy, not a reference: the next line changes the project, and the undo step needs the
    // theme from before the burst.
    const PodProject before = m_document.project();
    // Written without the stack so that a keystroke makes no undo step of its own; the burst's
    // single step is registered separately below.
    m_document.updateProject(nullptr, [&text](PodProject& p) { p.showTheme = text; });
    if (!continues) {
        // Undo takes back the typed text only, never an edit that landed meanwhile.
        registerGestureStep(m_document, stack, before,
            [](PodProject& into, const PodProject& from) { into.showTheme = from.showTheme; });
        // Read after the step is registered, so the stored index already counts it.
        m_themeStepIndex = stack ? std::optional<int>(stack->index()) : std::nullopt;
    }
    m_themeBurst.start();
}

// Closes the burst so that the next keystroke starts a new undo step. There is no text to save,
// since onThemeEdited has already written it, and with no burst running nothing changes.
void TopicPlannerPanel::finishThemeEdit()
{
    m_themeBurst.stop();
    m_themeStepIndex.reset();
}

void TopicPlannerPanel::suggestIdeas()
{
    if (m_isSuggesting)
        return;
    finishThemeEdit();
    const PodProject& p = m_document.project();
    const QString theme = suggestionTheme(p);
    QStringList existing;
    for (const PlannedTopic& t : p.plannedTopics)
        existing.append(t.title);
    // Set before setStatusText, whose refresh then shows the busy label and disables the button.
    // It also turns away a second call until an answer or an error arrives.
    m_isSuggesting = true;
    setStatusText(QString());
    auto failed = [this](const QString& message) {
        // Cleared before the message is set, so that the same refresh enables the button again.
        m_isSuggesting = false;
        setStatusText(message);
    };
    // The language model goes first. The session token is read only when the model is unavailable,
    // and here with the direct hook, because the request needs the value at once.
    if (m_model.isAvailable()) {
        whenDone<QList<PlannedTopic>>(
            this, ::suggestTopics(m_model, theme, existing, kSuggestionCount),
            [this](const QList<PlannedTopic>& topics) { applySuggestions(topics); }, failed);
        return;
    }
    const std::optional<QString> token = m_hooks.sessionToken();
    if (!token) {
        failed(QStringLiteral("AI提案には「番組」タブでのサインインが必要です。"));
        return;
    }
    whenDone<QList<HostingAPI::TopicProposal>>(
        this, m_hooks.planTopics(*token, theme, existing, kSuggestionCount),
        [this](const QList<HostingAPI::TopicProposal>& proposals) {
            // Proposals carry a title and a note; the other fields of the new topics keep their
            // defaults. From here on both sources share applySuggestions.
            QList<PlannedTopic> topics;
            for (const HostingAPI::TopicProposal& proposal : proposals) {
                PlannedTopic topic;
                topic.title = proposal.title;
                topic.note = proposal.note;
                topics.append(topic);
            }
            applySuggestions(topics);
        },
        failed);
}

void TopicPlannerPanel::applySuggestions(const QList<PlannedTopic>& topics)
{
    m_isSuggesting = false;
    if (topics.isEmpty()) {
        setStatusText(QStringLiteral("新しい話題が見つかりませんでした"));
        return;
    }
    // Appends to the list as it is now, so topics added, moved or deleted during the request keep
    // their state.
    edit([&topics](QList<PlannedTopic>& planned) { planned += topics; });
    setStatusText(QString::number(topics.size()) + QStringLiteral(" 件の話題を提案しました"));
}

void TopicPlannerPanel::requestKeyPhrases(const QString& id)
{
    if (m_keyPhraseLoadingID)
        return;
    const QList<PlannedTopic>& topics = m_document.project().plannedTopics;
    const auto topic = std::find_if(
        topics.cbegin(), topics.cend(), [&id](const PlannedTopic& t) { return t.id == id; });
    if (topic == topics.cend())
        return;
    // The note goes in parentheses after the title: title A with note B is sent as A(B), and
    // without a note just A.
    const QString text = topic->note.isEmpty()
        ? topic->title
        : topic->title + QLatin1Char('(') + topic->note + QLatin1Char(')');
    const bool live = m_hooks.isRecording && m_hooks.isRecording()
        && m_hooks.liveTranscriptionEnabled && m_hooks.liveTranscriptionEnabled();
    // Stays empty unless a recording with live transcription is running and the host supplies
    // lines; the phrases then rest on the topic text alone.
    const QString recent
        = live && m_hooks.liveLines ? plannerTranscriptText(m_hooks.liveLines(), 20) : QString();
    // Set before the rebuild so that this row shows as loading and the others cannot start a
    // request. Just the id is kept, because the topic may be moved or deleted before the answer
    // comes.
    m_keyPhraseLoadingID = id;
    rebuild();
    whenDone<QStringList>(
        this, ::generateKeyPhrases(m_model, text, recent),
        [this, id](const QStringList& phrases) {
            // Cleared ahead of all three outcomes, since each leads to a redraw that must no
            // longer show the row as loading.
            m_keyPhraseLoadingID.reset();
            if (phrases.isEmpty()) {
                setStatusText(QStringLiteral("キーフレーズを作れませんでした"));
                return;
            }
            const QList<PlannedTopic>& planned = m_document.project().plannedTopics;
            if (std::none_of(planned.cbegin(), planned.cend(),
                    [&id](const PlannedTopic& t) { return t.id == id; })) {
                // Deleted meanwhile: no edit, so no undo step that undoes nothing.
                rebuild();
                return;
            }
            edit([&](QList<PlannedTopic>& topics) {
                for (PlannedTopic& t : topics) {
                    if (t.id == id) {
                        // Replaces earlier phrases instead of adding to them. An empty answer
                        // returned above, so it leaves the old ones in place.
                        t.keyPhrases = phrases;
                        return;
                    }
                }
            });
        },
        [this](const QString& message) {
            m_keyPhraseLoadingID.reset();
            setStatusText(message);
        });
}

void TopicPlannerPanel::clearKeyPhrases(const QString& id)
{
    edit([&id](QList<PlannedTopic>& topics) {
        for (PlannedTopic& t : topics) {
            if (t.id == id) {
                t.keyPhrases.clear();
                return;
            }
        }
    });
}

// Called by the timer. It asks the model only during a recording with live transcription, with the
// model available, no check under way and lines that have not been counted yet.
void TopicPlannerPanel::runAutoCheck()
{
    if (!m_hooks.isRecording || !m_hooks.isRecording())
        return;
    if (!m_hooks.liveTranscriptionEnabled || !m_hooks.liveTranscriptionEnabled())
        return;
    if (!m_model.isAvailable() || m_isAssessing || !m_hooks.liveLines)
        return;
    const QList<PlannerLine> lines = m_hooks.liveLines();
    // A new recording starts a new transcript: count again from there.
    if (lines.size() < m_lastAssessedLineCount)
        m_lastAssessedLineCount = 0;
    // With 30 lines counted, a tick that still finds 30 stops here and one that finds 34 goes on.
    // A new recording with 5 lines resets the count to 0 above and is checked too.
    if (m_lastAssessedLineCount >= lines.size())
        return;
    // Counted before the answer is known, so a failed check is not repeated over the same lines;
    // the next one waits until more have arrived.
    m_lastAssessedLineCount = lines.size();
    const CoverageRequest request = coverageRequest(m_document.project().plannedTopics);
    if (request.pending.isEmpty())
        return;
    const QString text = lastCharacters(plannerTranscriptText(lines, 40), 2500);
    m_isAssessing = true;
    rebuild();
    whenDone<CoverageResult>(
        this, ::assessCoverage(m_model, request.pending, text),
        [this, idAt = request.idAt](const CoverageResult& answer) {
            // Cleared before the edit, so a rebuild set off by it already shows the check as
            // finished. idAt is copied into the lambda because request is gone by then, and the
            // answer is applied to the topics as they stand now.
            m_isAssessing = false;
            edit([&](QList<PlannedTopic>& topics) { applyCoverage(topics, idAt, answer); });
        },
        [this](const QString&) {
            // A failed check runs in the background, so it changes no status text and just takes
            // the busy line away.
            m_isAssessing = false;
            rebuild();
        });
}

void TopicPlannerPanel::toggleSection(const QString& key)
{
    // remove() returns true if the key was there, which opens the section; otherwise the key is
    // inserted and the section closes. This is view state: it is not stored in the project and has
    // no undo step.
    if (!m_collapsed.remove(key))
        m_collapsed.insert(key);
    rebuild();
}

void TopicPlannerPanel::exportEpisodeNote()
{
    finishThemeEdit();
    const PodProject& project = m_document.project();
    if (project.plannedTopics.isEmpty() && project.groups.isEmpty())
        return;
    QString written;
    try {
        // Written before the dialog opens, so a write error is reported without asking for a
        // destination first. The note holds the project as it was at this point, not changes made
        // while the dialog is open.
        written = writeEpisodeNote(project, AppPaths::temporaryFolder());
    } catch (const QuiltraError& error) {
        // The message may already begin with the failure prefix; adding it again would show it
        // twice.
        setStatusText(error.message().startsWith(QStringLiteral("書き出しに失敗"))
                ? error.message()
                : QStringLiteral("書き出しに失敗: ") + error.message());
        return;
    }
    const QString destination
        = m_hooks.chooseNoteDestination(this, episodeNoteFileName(project.name));
    if (destination.isEmpty())
        return; // cancelled: the file stays in the temporary folder
    // Chosen where it was written: it is already there, and removing the temporary
    // file would remove the note itself.
    if (packagefiles::sameFile(written, destination)) {
        setStatusText(QStringLiteral("エピソードノートを書き出しました"));
        return;
    }
    // The dialog asked before replacing; the old note stays until the new one is whole.
    try {
        packagefiles::copyReplacing(written, destination);
    } catch (const QuiltraError& error) {
        setStatusText(QStringLiteral("書き出しに失敗: ") + error.message());
        return;
    }
    // Reached only after the copy succeeded. If copying fails, the method has returned and the
    // temporary note is still there.
    removeFileQuietly(written);
    setStatusText(QStringLiteral("エピソードノートを書き出しました"));
}

void TopicPlannerPanel::rebuildOutline()
{
    m_outline->rebuild(m_document.project(), m_collapsed);
}
