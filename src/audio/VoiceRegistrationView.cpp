/*
 * Takes a recording from start to saved profile, with its state held in a few members that refresh
 * turns into colours, texts and the save button. While recording, a timer polls the recorder and
 * ends the take at the upper limit. The take is a temporary file; saving hands its path to a
 * worker, and the result returns to this object's thread, where the profile is stored. Saving,
 * cancelling and destruction all pass through discardTake, which removes the file.
 */
#include "audio/VoiceRegistrationView.h"

#include "audio/VoiceProfileStore.h"
#include "audio/VoiceSignature.h"
#include "audio/VoiceTakeRecorder.h"
#include "platform/AppPaths.h"
#include "platform/QuiltraError.h"
#include "ui/Backgrounds.h"
#include "ui/PhraseLabel.h"
#include "ui/Symbols.h"
#include "ui/ThemeColors.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFile>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace
{

// tick stops a take that reaches the upper limit, and stopRecording rejects one below the lower
// limit. The hint and the status text repeat these lengths in words, so change them together.
constexpr double kMaxSeconds = 6;
constexpr double kMinSeconds = 2;

QString css(const QColor& c)
{
    // Includes the alpha value, which the plain colour name would drop; the half-transparent theme
    // inks need it.
    return c.name(QColor::HexArgb);
}

} // namespace

VoiceRegistrationView::VoiceRegistrationView(VoiceProfileStore& store, RecorderFactory makeRecorder,
    std::function<void()> onSaved, QWidget* parent)
    : QDialog(parent)
    , m_store(store)
    , m_makeRecorder(std::move(makeRecorder))
    , m_onSaved(std::move(onSaved))
    , m_timer(new QTimer(this))
{
    setWindowTitle(QStringLiteral("声を守る"));
    setWindowModality(Qt::WindowModal);
    // The elapsed time is refreshed ten times a second, so a take can run slightly past the upper
    // limit before tick sees it.
    m_timer->setInterval(100);
    connect(m_timer, &QTimer::timeout, this, &VoiceRegistrationView::tick);

    auto* stack = new QStackedLayout(this);
    // Shows both pages at once, so that the background lies behind the content instead of taking
    // turns with it.
    stack->setStackingMode(QStackedLayout::StackAll);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setSpacing(22);
    column->setContentsMargins(28, 28, 28, 28);
    column->setAlignment(Qt::AlignHCenter);

    m_title = new QLabel(QStringLiteral("声を登録"));
    m_title->setAlignment(Qt::AlignCenter);
    m_hint = new QLabel(QStringLiteral("録音ボタンを押して、下の文をいつもの声で読んでください。\n"
                                       "(静かな場所・5秒ほど)"));
    m_hint->setAlignment(Qt::AlignCenter);
    auto* header = new QVBoxLayout;
    header->setSpacing(6);
    header->addWidget(m_title);
    header->addWidget(m_hint);
    column->addLayout(header);

    m_card = new QWidget;
    // The style sheet in restyle selects the card by this name, which keeps its border and
    // background off the labels inside.
    m_card->setObjectName(QStringLiteral("readingCard"));
    m_card->setMaximumWidth(320);
    // Lets a plain QWidget paint the background that its style sheet asks for.
    m_card->setAttribute(Qt::WA_StyledBackground);
    auto* cardColumn = new QVBoxLayout(m_card);
    cardColumn->setSpacing(6);
    cardColumn->setContentsMargins(14, 14, 14, 14);
    m_readSymbol = new QLabel;
    m_readLabel = new QLabel(QStringLiteral("読む文章"));
    auto* readRow = new QHBoxLayout;
    readRow->setSpacing(4);
    readRow->addWidget(m_readSymbol);
    readRow->addWidget(m_readLabel);
    readRow->addStretch();
    m_sentence = new PhraseLabel(
        QStringLiteral("こんにちは。今日はいい天気ですね。この番組を、はじめていきましょう。"
                       "どうぞ、よろしくお願いします。"));
    m_sentence->setWordWrap(true);
    cardColumn->addLayout(readRow);
    cardColumn->addWidget(m_sentence);
    column->addWidget(m_card, 0, Qt::AlignHCenter);

    m_nameField = new QLineEdit;
    m_nameField->setPlaceholderText(QStringLiteral("名前(例: メインMC)"));
    // Its own size hint counts Latin letters and cut the Japanese placeholder short.
    m_nameField->setFixedWidth(280);
    // Each edit re-evaluates the save button, since a blank name forbids saving.
    connect(m_nameField, &QLineEdit::textChanged, this, &VoiceRegistrationView::refresh);
    column->addWidget(m_nameField, 0, Qt::AlignHCenter);

    m_recordButton = new QPushButton;
    // Half this size is the 44 px corner radius set in refresh, which makes the button a circle.
    // Change both together.
    m_recordButton->setFixedSize(88, 88);
    m_recordButton->setIconSize(QSize(30, 30));
    m_recordButton->setFlat(true);
    connect(m_recordButton, &QPushButton::clicked, this, &VoiceRegistrationView::toggleRecording);
    column->addWidget(m_recordButton, 0, Qt::AlignHCenter);

    m_stateLine = new QLabel;
    m_stateLine->setAlignment(Qt::AlignCenter);
    column->addWidget(m_stateLine);
    m_statusLine = new PhraseLabel;
    m_statusLine->setAlignment(Qt::AlignCenter);
    m_statusLine->setWordWrap(true);
    m_statusLine->setStyleSheet(
        QStringLiteral("font-size: 11px; color: %1;").arg(css(colors::brandSand())));
    column->addWidget(m_statusLine);
    column->addStretch();

    auto* buttons = new QDialogButtonBox;
    auto* cancelButton
        = buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);
    m_saveButton = buttons->addButton(QStringLiteral("保存"), QDialogButtonBox::AcceptRole);
    QFont semibold = m_saveButton->font();
    semibold.setWeight(QFont::DemiBold);
    m_saveButton->setFont(semibold);
    connect(cancelButton, &QPushButton::clicked, this, &VoiceRegistrationView::cancel);
    // A click only starts the analysis. The dialog stays open until finishSave accepts it, so the
    // button box's own accepted signal is left unconnected.
    connect(m_saveButton, &QPushButton::clicked, this, &VoiceRegistrationView::save);
    column->addWidget(buttons);

    stack->addWidget(content);
    stack->addWidget(new ForestBackground);
    // The background was added after the content; raising the content keeps it visible and
    // clickable.
    content->raise();
    // Must come last: it styles the widgets made above and, through refresh, sets the first texts
    // and button states.
    restyle();
}

VoiceRegistrationView::~VoiceRegistrationView()
{
    // Closed with its window: a take nobody saved is not left behind.
    discardTake();
}

QString VoiceRegistrationView::trimmedName() const
{
    // Spaces and tabs only: a line break is part of the name.
    QString name = m_nameField->text();
    qsizetype from = 0;
    qsizetype to = name.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    // Blanks inside the name stay. A name of blanks only ends with both positions equal and gives
    // an empty string, which canSave refuses.
    while (from < to && blank(name[from]))
        ++from;
    while (to > from && blank(name[to - 1]))
        --to;
    return name.mid(from, to - from);
}

// Also true while a take is running, because the path is set when recording starts; save then
// stops the take itself.
bool VoiceRegistrationView::canSave() const
{
    return m_recordedURL && !trimmedName().isEmpty() && !m_isSaving;
}

void VoiceRegistrationView::toggleRecording()
{
    if (m_isRecording)
        stopRecording();
    else
        startRecording();
}

void VoiceRegistrationView::startRecording()
{
    // A new path for each take, so the earlier file stays intact until the new recorder has really
    // started.
    const QString path = AppPaths::tempFile(QStringLiteral("voice-"), QStringLiteral(".m4a"));
    std::unique_ptr<VoiceTakeRecorder> recorder;
    try {
        // A missing factory is reported through the same handler as a device that fails to start.
        if (!m_makeRecorder)
            throw QuiltraError(3, QStringLiteral("マイクが見つかりません。"));
        recorder = m_makeRecorder();
        recorder->start(path);
    } catch (const QuiltraError& e) {
        // The recorder may have made its file before the device refused.
        QFile::remove(path);
        m_status = QStringLiteral("録音を開始できませんでした: ") + e.message();
        refresh();
        return;
    }
    // A previous take is replaced.
    if (m_recordedURL)
        QFile::remove(*m_recordedURL);
    // Members change only after start has succeeded. If it throws, the earlier take and its path
    // are still there and can be saved.
    m_recorder = std::move(recorder);
    // Set already during recording, so that discardTake can find and remove an unfinished file.
    m_recordedURL = path;
    m_isRecording = true;
    m_elapsed = 0;
    m_status.reset();
    m_timer->start();
    refresh();
}

void VoiceRegistrationView::tick()
{
    // When the limit is reached, stopRecording judges the take by the value stored here.
    m_elapsed = m_recorder ? m_recorder->currentTime() : 0;
    if (m_elapsed >= kMaxSeconds)
        stopRecording();
    else
        refresh();
}

// Ends the take and keeps it only if m_elapsed reaches the minimum; exactly 2 seconds is enough.
// It does not ask the recorder for the time, so the last polled value counts unless the caller
// updates it first, as save does.
void VoiceRegistrationView::stopRecording()
{
    m_timer->stop();
    if (m_recorder) {
        m_recorder->stop();
        m_recorder.reset();
    }
    m_isRecording = false;
    if (m_elapsed < kMinSeconds) {
        m_status = QStringLiteral("もう少し長く話してください(2秒以上)。");
        if (m_recordedURL)
            QFile::remove(*m_recordedURL);
        m_recordedURL.reset();
    }
    refresh();
}

void VoiceRegistrationView::save()
{
    // The method is public, so the disabled button alone does not stop a call without a take,
    // without a name or during another save.
    if (!canSave())
        return;
    // The recorder completes its file only when it stops (the M4A index comes last):
    // a take still running is stopped first, and a too-short one is not analysed.
    if (m_isRecording) {
        // The last tick may be up to a timer interval old, which matters for a take close to the
        // minimum.
        m_elapsed = m_recorder ? m_recorder->currentTime() : m_elapsed;
        stopRecording();
        // stopRecording clears the path of a too-short take, and its message then stays on screen.
        if (!canSave())
            return;
    }
    // Set before the worker starts, so canSave turns false and a second click does nothing.
    m_isSaving = true;
    m_status = QStringLiteral("解析中…");
    // Name and path are copied now; typing in the field during the analysis does not change what
    // is saved.
    const QString name = trimmedName();
    const QString path = *m_recordedURL;
    refresh();
    // The worker captures the path alone and touches no widget. Passing this to then runs
    // finishSave on the dialog's thread, and not at all once the dialog is destroyed.
    QtConcurrent::run([path] {
        return voiceSignature(path);
    }).then(this, [this, name](const std::optional<QList<float>>& weights) {
        finishSave(weights, name);
    });
}

// Runs once the analysis is done. Without weights the dialog stays open and the take is kept, so
// the user can record again.
void VoiceRegistrationView::finishSave(
    const std::optional<QList<float>>& weights, const QString& name)
{
    m_isSaving = false;
    if (!weights) {
        m_status = QStringLiteral("声をうまく解析できませんでした。録り直してください。");
        refresh();
        return;
    }
    VoiceProfile profile;
    // Each save makes a new id, even when the name replaces an existing profile; the store matches
    // by name.
    profile.id = AppPaths::newUuidString().toUpper();
    profile.name = name;
    profile.weights = *weights;
    profile.createdAt = QDateTime::currentDateTimeUtc();
    m_store.upsertVoiceProfile(profile);
    // accept does not go through reject, so the file has to be removed here.
    discardTake();
    if (m_onSaved)
        m_onSaved();
    accept();
}

// Can be called again without effect, as happens when the destructor follows a cancel. The
// recorder is stopped before the file is removed, so it is no longer writing to it.
void VoiceRegistrationView::discardTake()
{
    m_timer->stop();
    if (m_recorder) {
        m_recorder->stop();
        m_recorder.reset();
    }
    m_isRecording = false;
    if (m_recordedURL)
        QFile::remove(*m_recordedURL);
    m_recordedURL.reset();
}

void VoiceRegistrationView::cancel()
{
    reject();
}

void VoiceRegistrationView::reject()
{
    // Escape and the window's close button cancel as "キャンセル" does: the take
    // stops and its file goes with the sheet.
    discardTake();
    QDialog::reject();
}

// The title is null until the constructor has made it; a palette change arriving earlier must not
// reach restyle, which uses all the labels.
void VoiceRegistrationView::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // Another theme was picked while the sheet is open.
    if (event->type() == QEvent::PaletteChange && m_title)
        restyle();
}

// Style sheets hold fixed colour values, so they are built again for each theme. It ends in
// refresh because the record button's colours depend on the theme as well as on the state.
void VoiceRegistrationView::restyle()
{
    m_title->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 20px; color: %1;")
                               .arg(css(colors::themeInk())));
    m_hint->setStyleSheet(
        QStringLiteral("font-size: 11px; color: %1;").arg(css(colors::themeInk(60))));
    m_card->setStyleSheet(QStringLiteral("#readingCard { background: %1; border: 1px solid %2; "
                                         "border-radius: 12px; }")
                              .arg(css(colors::themeBgBottomSoft()), css(colors::themeInk(12))));
    m_readLabel->setStyleSheet(QStringLiteral("font-size: 10px; font-weight: 600; color: %1;")
                                   .arg(css(colors::themeAccentLight())));
    m_readSymbol->setPixmap(symbols::pixmap(
        QStringLiteral("text.quote"), colors::themeAccentLight(), 11, devicePixelRatioF()));
    m_sentence->setStyleSheet(
        QStringLiteral("font-weight: 500; color: %1;").arg(css(colors::themeInk())));
    m_stateLine->setStyleSheet(QStringLiteral("color: %1;").arg(css(colors::themeInk(70))));
    refresh();
}

// Only reads the state and writes the widgets, so it may be called at any time after construction
// and must follow each state change that should show.
void VoiceRegistrationView::refresh()
{
    const QColor fill = m_isRecording ? colors::brandCoral() : colors::themeAccentBright();
    m_recordButton->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; border-radius: 44px; }").arg(css(fill)));
    m_recordButton->setIcon(
        symbols::icon(m_isRecording ? QStringLiteral("stop.fill") : QStringLiteral("mic.fill"),
            colors::themeBgBottom(), 30));
    // Recording is tested first because a running take already has a path. The time is rounded to
    // the nearest second: 3.4 shows 3 and 3.5 shows 4.
    if (m_isRecording)
        m_stateLine->setText(QStringLiteral("録音中… %1秒").arg(qRound(m_elapsed)));
    else if (m_recordedURL)
        m_stateLine->setText(QStringLiteral("録音できました(録り直しも可)"));
    else
        m_stateLine->setText(QStringLiteral("タップして録音"));
    m_statusLine->setVisible(m_status.has_value());
    m_statusLine->setText(m_status.value_or(QString()));
    m_saveButton->setEnabled(canSave());
}
