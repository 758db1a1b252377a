/*
 * Asks a few questions before a take and applies each answer at once to the shared document,
 * camera engine and live transcriber. The constructor builds the cards, hands refresh to
 * connectRecordingObjects and calls it once itself. Handlers change the shared objects; refresh
 * then copies their state back into the controls with signals blocked, so a redraw is not taken
 * for a new answer. The first show adds what is asked only once: whether AI is available, the
 * camera list and the tour. Suggested topics arrive later and enter the project even when the
 * wizard is gone.
 */
#include "recording/RecordingStartWizard.h"

#include "camera/CameraCaptureEngine.h"
#include "camera/RemoteCameraBrowser.h"
#include "model/QuiltraDocument.h"
#include "platform/Defaults.h"
#include "recording/AddCameraSheet.h"
#include "recording/RecordingEngine.h"
#include "recording/RecordingScreenRules.h"
#include "recording/RecordingServices.h"
#include "recording/RecordingSetupSheet.h"
#include "recording/SheetDialog.h"
#include "recording/TopicPlan.h"
#include "transcription/LiveTranscriber.h"
#include "transcription/TranscriptionService.h" // LiveTranscriber.h needs it whole
#include "ui/CoachMarkOverlay.h"
#include "ui/CoachTourController.h"
#include "ui/GuideFlags.h"
#include "ui/SegmentedControl.h"
#include "ui/Symbols.h"
#include "ui/TextStyle.h"
#include "ui/ThemeColors.h"
#include "ui/ToggleSwitch.h"
#include "ui/TourAnchors.h"

#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{

// Plain text format shows a topic typed with HTML tags exactly as typed, not as rich text. The
// colour goes into the palette's WindowText role, the same role refresh rewrites when the video
// status changes colour.
QLabel* text(
    const QString& value, TextStyle style, const QColor& color, QWidget* parent, int weight = -1)
{
    auto* label = new QLabel(value, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(textFont(style, weight));
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    return label;
}

// The parent must not be null: its device pixel ratio sets the resolution of the pixmap. The ratio
// is read once, here.
QLabel* icon(const QString& symbol, const QColor& color, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(symbols::pixmap(symbol, color, size, parent->devicePixelRatioF()));
    return label;
}

// Trimmed of spaces and tabs only, as the add button sees it. A full-width space (the
// Japanese keyboard's space) is a space too: the add itself trims it away.
bool blankTopic(const QString& value)
{
    // An empty string falls through the loop and counts as blank. In a tab, a U+3000 and an "a",
    // the first two pass and the "a" ends the scan with false.
    for (QChar c : value) {
        if (c != QLatin1Char('\t') && c.category() != QChar::Separator_Space)
            return false;
    }
    return true;
}

} // namespace

RecordingStartWizard::RecordingStartWizard(
    const RecordingObjects& objects, std::function<void()> onExpandTopics, QWidget* parent)
    : QDialog(parent)
    , m_objects(objects)
    , m_onExpandTopics(std::move(onExpandTopics))
{
    setMinimumSize(520, 620);
    // Both must exist before the cards are built, since card() marks its frame in m_anchors.
    m_tour = new CoachTourController(this);
    m_anchors = new TourAnchors(this);

    auto* outer = new QVBoxLayout(this);
    // The start button is the return value; the skip button comes back through m_skip.
    m_start = sheetdialog::addToolbar(this, outer, QStringLiteral("収録の準備"),
        QStringLiteral("これではじめる"), QStringLiteral("スキップ"), &m_skip);
    m_start->setFont(textFont(TextStyle::body, QFont::Bold));
    QWidget* page = sheetdialog::addScrollPage(this, outer);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(18);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(
        icon(QStringLiteral("mic.badge.plus"), colors::themeAccentBright(), 30, page));
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    lines->addWidget(text(QStringLiteral("収録をはじめましょう"), TextStyle::title3,
        colors::themeInk(), page, QFont::Bold));
    lines->addWidget(
        text(QStringLiteral("いくつか確認して、準備を整えます。あとから変えられます。"),
            TextStyle::caption, colors::themeInk(55), page));
    header->addLayout(lines, 1);
    column->addLayout(header);

    column->addWidget(
        card(QStringLiteral("text.bubble"), QStringLiteral("今日はどんなことを話しますか?"),
            QStringLiteral("wizardTheme"), buildThemeCard()));
    column->addWidget(card(QStringLiteral("video"), QStringLiteral("動画も撮りますか?"),
        QStringLiteral("wizardVideo"), buildVideoCard()));
    column->addWidget(card(QStringLiteral("mic"), QStringLiteral("マイク・オーディオ機器"),
        QStringLiteral("wizardAudio"), buildAudioCard()));
    // This block does not go through card(), so it has no title row and no tour anchor.
    column->addWidget(buildLiveBlock());
    m_detail = new QPushButton(
        symbols::icon(QStringLiteral("slider.horizontal.3"), colors::themeInk(), 14),
        QStringLiteral("詳しい設定を開く"), page);
    m_detail->setFlat(true);
    m_detail->setFont(textFont(TextStyle::footnote));
    connect(m_detail, &QPushButton::clicked, this, [this] {
        sheetdialog::presentOnce(
            m_setup, [this] { return new RecordingSetupSheet(m_objects, this); });
    });
    column->addWidget(m_detail, 0, Qt::AlignHCenter);
    column->addStretch(1);
    // Created after the page so that it lies above it: among Qt siblings the later child is on
    // top.
    m_overlay = new CoachMarkOverlay(*m_tour, *m_anchors, this);

    // Has to follow all four builders, because refresh uses widgets from each of them and would
    // meet null pointers earlier.
    connectRecordingObjects(objects, this, [this] { refresh(); });
    refresh();
}

RecordingStartWizard::~RecordingStartWizard()
{
    // Both sheets are children of the wizard and would otherwise go in the base destructor, after
    // the wizard's own members. Deleting them here ends them while those members still live. A
    // sheet that is already gone has left its QPointer null, and deleting null does nothing.
    delete m_setup;
    delete m_addCamera;
}

// Wraps the content of a builder in a titled frame and takes it over from the wizard, its first
// parent. The anchor is the object name, the style sheet selector and the tour mark at once, so it
// must be unique among the cards and valid as a selector, as "wizardTheme" is.
QWidget* RecordingStartWizard::card(
    const QString& symbol, const QString& title, const QString& anchor, QWidget* content)
{
    auto* frame = new QFrame(this);
    frame->setObjectName(anchor);
    // The rule names this one frame because QLabel is itself a QFrame: a bare QFrame rule would
    // also draw the border around every label inside. HexArgb keeps the alpha of the colours,
    // which the default colour name drops.
    frame->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3;"
                                        " border-radius: 14px; }")
                             .arg(anchor, colors::themeBgBottomSoft().name(QColor::HexArgb),
                                 colors::themeInk(8).name(QColor::HexArgb)));
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    titleRow->addWidget(icon(symbol, colors::themeAccentBright(), 16, frame));
    titleRow->addWidget(
        text(title, TextStyle::subheadline, colors::themeInk(), frame, QFont::Bold), 1);
    column->addLayout(titleRow);
    content->setParent(frame);
    column->addWidget(content);
    m_anchors->mark(frame, anchor);
    return frame;
}

QWidget* RecordingStartWizard::buildThemeCard()
{
    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    m_theme = new QPlainTextEdit(content);
    m_theme->setFont(textFont(TextStyle::callout));
    m_theme->setMinimumHeight(76);
    m_theme->setMaximumHeight(130);
    // Filled before textChanged is connected, so opening the wizard writes nothing to the project.
    m_theme->setPlainText(m_objects.document.project().showTheme);
    connect(m_theme, &QPlainTextEdit::textChanged, this, [this] {
        const QString value = m_theme->toPlainText();
        // Text that already equals the project's theme is not written again, which spares the
        // document an update without a change.
        if (value == m_objects.document.project().showTheme)
            return;
        // The wizard writes straight into the project: no undo step.
        m_objects.document.updateProject(
            nullptr, [value](PodProject& project) { project.showTheme = value; });
    });
    // The placeholder is a label on the viewport, outside any layout. It lets mouse events through
    // so that a click on it still lands in the editor, and it does not wrap, so adjustSize in
    // refresh gives it a single line.
    m_placeholder = text(QStringLiteral("例)最近ハマっているもの / ゲスト紹介 / ニュースに一言 …"),
        TextStyle::callout, colors::themeInk(30), m_theme->viewport());
    m_placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_placeholder->move(5, 8);
    m_placeholder->setWordWrap(false);
    // Watches the reading an input method composes, which is not yet part of the text.
    m_theme->installEventFilter(this);
    column->addWidget(m_theme);

    auto* topics = new QVBoxLayout;
    topics->setSpacing(6);
    auto* label = new QHBoxLayout;
    label->addWidget(icon(QStringLiteral("list.bullet"), colors::themeInk(60), 14, content));
    label->addWidget(text(QStringLiteral("話したいトピック"), TextStyle::callout,
                         colors::themeInk(60), content, QFont::DemiBold),
        1);
    topics->addLayout(label);
    // Starts empty and is filled by rebuildTopics. Its place between the heading and the input row
    // keeps the field below the last topic.
    m_topicsLayout = new QVBoxLayout;
    m_topicsLayout->setSpacing(6);
    topics->addLayout(m_topicsLayout);
    auto* addRow = new QHBoxLayout;
    addRow->setSpacing(8);
    m_newTopic = new QLineEdit(content);
    m_newTopic->setPlaceholderText(QStringLiteral("自分で決めたトピックを追加(例:新機能の紹介)"));
    m_newTopic->setFont(textFont(TextStyle::callout));
    // Return gets here even while the add button is disabled, so addTopic has to check for an
    // empty title itself.
    connect(m_newTopic, &QLineEdit::returnPressed, this, &RecordingStartWizard::addTopic);
    // Runs at each change of the text so that the add button is enabled only while there is
    // something to add.
    connect(m_newTopic, &QLineEdit::textChanged, this, &RecordingStartWizard::refresh);
    addRow->addWidget(m_newTopic, 1);
    m_addTopic = new QToolButton(content);
    m_addTopic->setAutoRaise(true);
    m_addTopic->setIcon(
        symbols::icon(QStringLiteral("plus.circle.fill"), colors::themeAccent(), 22));
    m_addTopic->setIconSize(QSize(22, 22));
    m_addTopic->setAccessibleName(QStringLiteral("トピックを追加"));
    connect(m_addTopic, &QToolButton::clicked, this, &RecordingStartWizard::addTopic);
    addRow->addWidget(m_addTopic);
    topics->addLayout(addRow);
    column->addLayout(topics);

    // Switch and status share one box, so refresh can hide both together when AI is not available.
    m_aiBox = new QWidget(content);
    auto* ai = new QVBoxLayout(m_aiBox);
    ai->setContentsMargins(0, 0, 0, 0);
    ai->setSpacing(4);
    auto* switchRow = new QHBoxLayout;
    switchRow->addWidget(icon(QStringLiteral("sparkles"), QColor(0x9b, 0x59, 0xd0), 14, m_aiBox));
    switchRow->addWidget(text(QStringLiteral("AIに話題も提案してもらう"), TextStyle::callout,
                             colors::themeInk(), m_aiBox),
        1);
    m_aiSwitch = new ToggleSwitch(m_aiBox);
    m_aiSwitch->setText(QStringLiteral("AIに話題も提案してもらう"));
    connect(m_aiSwitch, &ToggleSwitch::toggled, this, &RecordingStartWizard::setAISuggestTopics);
    switchRow->addWidget(m_aiSwitch);
    ai->addLayout(switchRow);
    m_aiStatus = text({}, TextStyle::caption2, colors::themeInk(60), m_aiBox);
    ai->addWidget(m_aiStatus);
    column->addWidget(m_aiBox);
    return content;
}

QWidget* RecordingStartWizard::buildVideoCard()
{
    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    m_video = new SegmentedControl(
        { QStringLiteral("音声のみ"), QStringLiteral("ビデオも撮る") }, content);
    m_video->setAccessibleName(QStringLiteral("動画"));
    // Index 0 is audio only and index 1 is video; refresh uses the same mapping in the other
    // direction.
    connect(m_video, &SegmentedControl::currentIndexChanged, this,
        [this](int index) { setRecordsVideo(index == 1); });
    column->addWidget(m_video);
    m_videoStatus = text({}, TextStyle::caption, colors::themeAccent(), content);
    column->addWidget(m_videoStatus);
    m_chooseCameras
        = new QPushButton(symbols::icon(QStringLiteral("plus.circle"), colors::themeInk(), 14),
            QStringLiteral("カメラを選ぶ / iPhone を追加…"), content);
    m_chooseCameras->setFlat(true);
    m_chooseCameras->setFont(textFont(TextStyle::footnote));
    connect(m_chooseCameras, &QPushButton::clicked, this, [this] {
        sheetdialog::presentOnce(m_addCamera,
            [this] { return new AddCameraSheet(m_objects.camera, m_objects.remoteCameras, this); });
    });
    column->addWidget(m_chooseCameras, 0, Qt::AlignLeft);
    return content;
}

QWidget* RecordingStartWizard::buildAudioCard()
{
    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    auto* check = new QFrame(content);
    check->setObjectName(QStringLiteral("inputCheck"));
    check->setStyleSheet(QStringLiteral("QFrame#inputCheck { background: %1; border-radius: 8px; }")
                             .arg(colors::themeInk(5).name(QColor::HexArgb)));
    auto* row = new QHBoxLayout(check);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(10);
    // The icon, name and line stay empty here; refresh fills them from the recorder.
    m_inputIcon = new QLabel(check);
    row->addWidget(m_inputIcon);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(1);
    m_inputName = text({}, TextStyle::callout, colors::themeInk(), check, QFont::Medium);
    m_inputLine = text({}, TextStyle::caption2, colors::themeInk(60), check);
    lines->addWidget(m_inputName);
    lines->addWidget(m_inputLine);
    row->addLayout(lines, 1);
    column->addWidget(check);
    column->addWidget(text(QStringLiteral("USBオーディオI/F(P4など)やマイクを先に接続してください。"
                                          "接続すると自動で認識します。チャンネルや録音形式は"
                                          "「詳しい設定」で選べます。"),
        TextStyle::caption2, colors::themeInk(35), content));
    return content;
}

QWidget* RecordingStartWizard::buildLiveBlock()
{
    auto* block = new QFrame(this);
    block->setObjectName(QStringLiteral("liveBlock"));
    block->setStyleSheet(QStringLiteral("QFrame#liveBlock { background: %1; border-radius: 12px; }")
                             .arg(colors::themeInk(4).name(QColor::HexArgb)));
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(6);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(icon(QStringLiteral("captions.bubble"), colors::themeAccentLight(), 16, block));
    auto* lines = new QVBoxLayout;
    lines->setSpacing(1);
    lines->addWidget(text(QStringLiteral("収録中に文字起こしを表示"), TextStyle::callout,
        colors::themeInk(), block, QFont::Medium));
    lines->addWidget(text(QStringLiteral("話題の自動チェックやキーフレーズにも使われます"),
        TextStyle::caption2, colors::themeInk(60), block));
    row->addLayout(lines, 1);
    m_live = new ToggleSwitch(block);
    m_live->setText(QStringLiteral("収録中に文字起こしを表示"));
    // Only the transcriber is told. The status row below depends on the refresh registered with
    // connectRecordingObjects, since this handler calls none.
    connect(m_live, &ToggleSwitch::toggled, this,
        [this](bool on) { m_objects.liveTranscriber.setEnabled(on); });
    row->addWidget(m_live);
    column->addLayout(row);
    // The spinner and its text sit in one widget so that they appear and vanish together.
    m_liveStatus = new QWidget(block);
    auto* status = new QHBoxLayout(m_liveStatus);
    status->setContentsMargins(0, 0, 0, 0);
    status->setSpacing(6);
    status->addWidget(sheetdialog::spinner(m_liveStatus, 12));
    m_liveStatusText = text({}, TextStyle::caption2, colors::themeInk(60), m_liveStatus);
    status->addWidget(m_liveStatusText, 1);
    column->addWidget(m_liveStatus);
    return block;
}

void RecordingStartWizard::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, for example when a minimized window is
    // restored. Neither that nor a second show repeats the setup below.
    if (m_appeared || event->spontaneous())
        return;
    m_appeared = true;
    // Asked once as the card shows, not at every redraw.
    m_aiAvailable = m_objects.services.aiAvailable();
    m_objects.camera.refreshCameras();
    if (!m_tour->isActive() && guide::needsRecordingOrientation(m_objects.defaults)) {
        // The callback captures the defaults alone and not the wizard, so it uses no member when
        // the tour ends. If the tour ends without being suppressed, the callback leaves the
        // defaults as they are.
        Defaults& defaults = m_objects.defaults;
        m_tour->start(recordingscreen::wizardTourSteps(), [&defaults](bool suppressed) {
            if (suppressed)
                guide::suppressOrientation(defaults);
        });
    }
    // The refresh in the constructor ran with m_aiAvailable still false and hid the AI box; this
    // one can show it.
    refresh();
}

void RecordingStartWizard::keyPressEvent(QKeyEvent* event)
{
    // Return in the topic field only adds the topic. Passed on to the sheet, it also
    // pressed "これではじめる" and the wizard closed under the user's typing.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && focusWidget() == m_newTopic) {
        // QLineEdit has already emitted returnPressed by now, so addTopic has run. It leaves the
        // key event unaccepted, which is how the event reaches the dialog; accepting it here ends
        // its way.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool RecordingStartWizard::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_theme && event->type() == QEvent::InputMethod) {
        // The placeholder gives way to a reading being composed, drawn where it lies.
        m_composingTheme = !static_cast<QInputMethodEvent*>(event)->preeditString().isEmpty();
        // The composed reading is missing from both toPlainText and showTheme, so the theme alone
        // would still look empty while characters are on screen.
        m_placeholder->setVisible(
            m_objects.document.project().showTheme.isEmpty() && !m_composingTheme);
    }
    // The event is only observed; the base class result lets the editor go on to handle it.
    return QDialog::eventFilter(watched, event);
}

void RecordingStartWizard::addTopic()
{
    // trimmed() takes off whitespace at both ends, full-width spaces included: "  News  " becomes
    // "News", and a title of spaces alone becomes empty and adds nothing.
    const QString title = m_newTopic->text().trimmed();
    if (title.isEmpty())
        return;
    m_objects.document.updateProject(nullptr, [title](PodProject& project) {
        PlannedTopic topic;
        topic.title = title;
        project.plannedTopics.append(topic);
    });
    // Clearing a filled field emits textChanged, and the refresh connected to it disables the add
    // button again.
    m_newTopic->clear();
}

// Matches by id, so of two topics with the same title only the chosen one goes. An unknown id
// removes nothing. The row itself disappears with the next refresh, which this method does not
// call.
void RecordingStartWizard::removeTopic(const QString& topicID)
{
    m_objects.document.updateProject(nullptr, [topicID](PodProject& project) {
        project.plannedTopics.removeIf([&](const PlannedTopic& t) { return t.id == topicID; });
    });
}

// Video has no flag of its own: it is on exactly while a camera is selected. A choice made in
// another sheet therefore counts here too.
bool RecordingStartWizard::recordsVideo() const
{
    return !m_objects.camera.selectedCameraIDs().isEmpty();
}

void RecordingStartWizard::setRecordsVideo(bool video)
{
    CameraCaptureEngine& camera = m_objects.camera;
    if (video) {
        // Without an available camera nothing is selected, and the refresh below puts the picker
        // back to audio only.
        if (!camera.availableCameras().isEmpty())
            camera.toggleCamera(camera.availableCameras().first().uniqueID);
    } else {
        // Works on a copy of the selection, since each toggle changes the engine's own list while
        // the loop runs.
        const QStringList selected = camera.selectedCameraIDs();
        for (const QString& id : selected)
            camera.toggleCamera(id);
    }
    refresh();
}

// Switching on starts one request; switching off does not cancel it, and its topics still enter
// the project when they arrive.
void RecordingStartWizard::setAISuggestTopics(bool on)
{
    // An unchanged value must not start another request.
    if (on == m_aiSuggestTopics)
        return;
    m_aiSuggestTopics = on;
    if (on)
        generateTopicSuggestions();
    refresh();
}

void RecordingStartWizard::generateTopicSuggestions()
{
    QuiltraDocument& document = m_objects.document;
    const QString theme = document.project().showTheme.trimmed();
    // The planned titles go along with the request, next to the theme, so that the suggestions can
    // take them into account.
    QStringList existing;
    for (const PlannedTopic& topic : document.project().plannedTopics)
        existing.append(topic.title);
    // The old status is cleared before the refresh, which then shows the progress text until an
    // answer comes.
    m_isGeneratingTopics = true;
    m_topicStatus.clear();
    refresh();
    // The answer outlives the wizard: the topics still enter the project.
    QPointer<RecordingStartWizard> self(this);
    // Copied out of the member, because the continuation may run after the wizard and its members
    // are destroyed.
    const std::function<void()> expand = m_onExpandTopics;
    // The document is the context object: the continuation runs in its thread and is dropped if
    // the document is destroyed first, which keeps the captured reference valid. The wizard is
    // reached only through self, checked before each use.
    topicplan::suggest(m_objects.services, theme, existing)
        .then(&document, [self, expand, &document](QFuture<QList<PlannedTopic>> answer) {
            QList<PlannedTopic> topics;
            bool failed = false;
            // The continuation takes the whole future, so it also runs when the request failed;
            // result() then throws the stored exception here.
            try {
                topics = answer.result();
            } catch (...) {
                failed = true;
            }
            if (failed) {
                if (self) {
                    self->m_isGeneratingTopics = false;
                    // A failure turns the switch back off, so that switching it on again starts a
                    // new request. An empty answer further down leaves the switch on.
                    self->m_aiSuggestTopics = false;
                    self->m_topicStatus = QStringLiteral("用意できませんでした");
                    self->refresh();
                }
                return;
            }
            if (topics.isEmpty()) {
                if (self) {
                    self->m_isGeneratingTopics = false;
                    self->m_topicStatus = QStringLiteral("話題が見つかりませんでした");
                    self->refresh();
                }
                return;
            }
            // Reset before the project is updated, so that a refresh set off by the update no
            // longer shows the progress text.
            if (self)
                self->m_isGeneratingTopics = false;
            document.updateProject(
                nullptr, [topics](PodProject& project) { project.plannedTopics.append(topics); });
            if (self) {
                // Three topics give "3 件用意しました".
                self->m_topicStatus
                    = QString::number(topics.size()) + QStringLiteral(" 件用意しました");
                self->refresh();
            }
            // Called last and only when topics were added, so the receiver finds them in the
            // project. It does not need the wizard to be alive.
            if (expand)
                expand();
        });
}

// Throws all rows away and builds them again from the project in its order. Pointers to rows are
// therefore good only until the next refresh.
void RecordingStartWizard::rebuildTopics()
{
    // Deleting a widget also takes it out of its layout, so m_topicsLayout needs no cleaning of
    // its own.
    for (QWidget* row : std::as_const(m_topicRows))
        delete row;
    m_topicRows.clear();
    for (const PlannedTopic& topic : m_objects.document.project().plannedTopics) {
        auto* row = new QWidget(m_theme->parentWidget());
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        auto* bullet = icon(QStringLiteral("circle.fill"), colors::themeInk(40), 6, row);
        bullet->setFixedWidth(14);
        bullet->setAlignment(Qt::AlignCenter);
        layout->addWidget(bullet);
        auto* title = text(topic.title, TextStyle::callout, colors::themeInk(), row);
        // Limits a long title to about two lines: a line spacing of 18 gives a maximum height of
        // 38.
        title->setMaximumHeight(title->fontMetrics().lineSpacing() * 2 + 2);
        layout->addWidget(title, 1);
        layout->addSpacing(4);
        auto* remove = new QToolButton(row);
        remove->setAutoRaise(true);
        remove->setIcon(
            symbols::icon(QStringLiteral("xmark.circle.fill"), colors::themeInk(35), 16));
        remove->setAccessibleName(QStringLiteral("トピックを削除"));
        // Captured by value, because topic refers into the project's list, which can change before
        // the button is clicked.
        const QString id = topic.id;
        connect(remove, &QToolButton::clicked, this, [this, id] { removeTopic(id); });
        layout->addWidget(remove);
        m_topicsLayout->addWidget(row);
        m_topicRows.append(row);
    }
}

// Copies the shared state into the controls and changes none of it. It may run at any time after
// construction, as often as needed.
void RecordingStartWizard::refresh()
{
    const PodProject& project = m_objects.document.project();
    // Replaces the text only when it differs. setPlainText moves the cursor to the start and
    // clears the undo history, which would disturb typing if it happened at each refresh.
    if (m_theme->toPlainText() != project.showTheme) {
        const QSignalBlocker block(m_theme);
        m_theme->setPlainText(project.showTheme);
    }
    m_placeholder->setVisible(project.showTheme.isEmpty() && !m_composingTheme);
    // No layout manages the label, so it has to be sized here.
    m_placeholder->adjustSize();
    rebuildTopics();
    m_addTopic->setEnabled(!blankTopic(m_newTopic->text()));

    m_aiBox->setVisible(m_aiAvailable);
    {
        const QSignalBlocker block(m_aiSwitch);
        m_aiSwitch->setChecked(m_aiSuggestTopics);
    }
    // Progress comes before the last result, and the general hint appears only when there is
    // neither.
    if (m_isGeneratingTopics)
        m_aiStatus->setText(QStringLiteral("話のタネを用意中…"));
    else if (!m_topicStatus.isEmpty())
        m_aiStatus->setText(m_topicStatus);
    else
        m_aiStatus->setText(QStringLiteral(
            "上のテーマに沿って、AIが話のタネを用意します(トピックプランナーに反映)。"));

    const bool video = recordsVideo();
    {
        // Without the blocker a camera selected elsewhere would move the picker to index 1, call
        // setRecordsVideo(true) and toggle a camera again.
        const QSignalBlocker block(m_video);
        m_video->setCurrentIndex(video ? 1 : 0);
    }
    m_chooseCameras->setVisible(video);
    QPalette statusColor = m_videoStatus->palette();
    if (!video) {
        m_videoStatus->setText(
            QStringLiteral("音声だけで収録します。あとからビデオ収録に切り替えることもできます。"));
        statusColor.setColor(QPalette::WindowText, colors::themeInk(35));
    } else {
        // Connected phones count as cameras: one selected camera and two phones give 3.
        const qsizetype n = m_objects.camera.selectedCameraIDs().size()
            + m_objects.remoteCameras.connectedPeers().size();
        if (n < 1) {
            m_videoStatus->setText(QStringLiteral("使えるカメラが見つかりません"));
            statusColor.setColor(QPalette::WindowText, colors::brandAmber());
        } else {
            m_videoStatus->setText(QStringLiteral("カメラ %1 台を使用").arg(n));
            statusColor.setColor(QPalette::WindowText, colors::themeAccent());
        }
    }
    m_videoStatus->setPalette(statusColor);

    // Fewer than one channel means no input and gives the amber connector and a warning line; 4
    // channels give the check mark and "4ch で認識中".
    const int channels = m_objects.recorder.inputChannelCount();
    m_inputIcon->setPixmap(channels < 1 ? symbols::pixmap(QStringLiteral("cable.connector"),
                               colors::brandAmber(), 18, devicePixelRatioF())
                                        : symbols::pixmap(QStringLiteral("checkmark.circle.fill"),
                                            colors::themeAccent(), 18, devicePixelRatioF()));
    m_inputName->setText(m_objects.recorder.inputDeviceName());
    m_inputLine->setText(channels < 1 ? QStringLiteral("入力が見つかりません")
                                      : QStringLiteral("%1ch で認識中").arg(channels));

    const bool liveOn = m_objects.liveTranscriber.isEnabled();
    {
        // Blocked so that showing the transcriber's state does not call setEnabled on it again.
        const QSignalBlocker block(m_live);
        m_live->setChecked(liveOn);
    }
    m_liveStatusText->setText(m_objects.liveTranscriber.statusText());
    // The row shows only while the transcript is on and has something to report; otherwise the
    // spinner would turn beside an empty line.
    m_liveStatus->setVisible(liveOn && !m_objects.liveTranscriber.statusText().isEmpty());
}
