/*
 * Runs the first-run dialog as a stack of pages driven by one primary button. m_page holds the
 * position: the slides come first, then the theme choice at kSlideCount and the consent page right
 * after it. Buttons change the position through setPage, and refresh carries it over to the stack,
 * the dots and both buttons. Ticking the terms box also calls refresh, which unlocks the last
 * step. That step stores the choices before it calls the finish callback, while closing the window
 * or quitting just emits a signal and leaves the dialog open.
 */
#include "ui/OnboardingView.h"

#include "platform/AppPaths.h"
#include "platform/Defaults.h"
#include "ui/Backgrounds.h"
#include "ui/GuideFlags.h"
#include "ui/ScrollArea.h"
#include "ui/Symbols.h"
#include "ui/TextStyle.h"
#include "ui/ThemeColors.h"
#include "ui/ThemeLabel.h"
#include "ui/ThemeManager.h"
#include "ui/ThemePickerView.h"

#include <QCloseEvent>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Must equal the number of entries in makeSlides: the stack and the dots are built from that list,
// while the page logic counts with this constant. With 4, the slides are pages 0 to 3, the theme
// choice is 4 and the consent is 5.
const int kSlideCount = 4;

// The emblem of a slide: a soft gradient disc with the slide's symbol.
class Emblem final : public QWidget {
public:
    Emblem(QString symbol, QWidget* parent) : QWidget(parent), m_symbol(std::move(symbol))
    {
        setFixedSize(176, 176);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The disc leaves 4 pixels free on each side of the 176 pixel widget.
        const QRectF disc(4, 4, 168, 168);
        QLinearGradient g(disc.topLeft(), disc.bottomRight());
        g.setColorAt(0, withOpacity(colors::themeAccentLight(), 40));
        g.setColorAt(1, withOpacity(colors::themeAccent(), 25));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(disc);
        const QPixmap mark = symbols::pixmap(m_symbol, colors::themeAccentBright(), 68, devicePixelRatioF());
        // 88 is the middle of the widget and 34 half of the 68 pixel symbol, which centres it.
        p.drawPixmap(QPointF(88 - 34, 88 - 34), mark);
    }

private:
    QString m_symbol;
};

// The row of page dots; the current one is wide and accent-coloured.
class PageDots final : public QWidget {
public:
    PageDots(int count, QWidget* parent) : QWidget(parent), m_count(count)
    {
        setFixedHeight(8);
        // The dots are display only, so mouse events pass through to what lies beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setCurrent(int page)
    {
        m_current = page;
        update();
    }
    // One wide dot, the small ones and the gaps between them: six pages need 22 + 5 × 8 + 5 × 8 =
    // 102 pixels. The sum stays the same whichever dot is the wide one, so the row does not shift
    // between pages.
    QSize sizeHint() const override { return {22 + (m_count - 1) * 8 + (m_count - 1) * 8, 8}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The layout may give more width than the dots need; half of the rest goes to the left, so
        // 560 pixels start the row at 229.
        double x = (width() - sizeHint().width()) / 2.0;
        for (int i = 0; i < m_count; ++i) {
            const bool current = i == m_current;
            const double w = current ? 22 : 8;
            QPainterPath path;
            path.addRoundedRect(QRectF(x, 0, w, 8), 4, 4);
            p.fillPath(path, current ? colors::themeAccentLight() : colors::themeInk(25));
            x += w + 8;
        }
    }

private:
    int m_count;
    int m_current = 0;
};

// The wide capsule button with the accent gradient.
class PrimaryButton final : public QPushButton {
public:
    explicit PrimaryButton(QWidget* parent) : QPushButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFont(textFont(TextStyle::headline));
        setMinimumHeight(50);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Opacity set on the painter fades everything drawn after it, so the shadow, capsule and
        // label dim together.
        if (!isEnabled())
            p.setOpacity(0.5);
        // The 8 pixels left at the bottom are room for the shadow, which is drawn 5 lower and
        // would otherwise be cut off at the widget's edge. At the minimum height of 50 the capsule
        // is 42 high, with a radius of 21.
        const QRectF r = QRectF(rect()).adjusted(2, 0, -2, -8);
        QLinearGradient g(r.topLeft(), r.topRight());
        g.setColorAt(0, colors::themeAccent());
        g.setColorAt(1, colors::themeAccentDeep());
        QPainterPath shadow;
        shadow.addRoundedRect(r.translated(0, 5), r.height() / 2, r.height() / 2);
        p.fillPath(shadow, withOpacity(colors::themeAccent(), 35));
        QPainterPath capsule;
        capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
        p.fillPath(capsule, g);
        p.setPen(Qt::white);
        p.setFont(font());
        p.drawText(r, Qt::AlignCenter, text());
    }
};

QPushButton* linkButton(const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(textFont(TextStyle::caption, QFont::DemiBold));
    return b;
}

QWidget* infoCard(const QString& symbol, const QString& label, const QString& text, QWidget* parent)
{
    class Card final : public QWidget {
    public:
        using QWidget::QWidget;

    protected:
        void paintEvent(QPaintEvent*) override
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath path;
            // Half a pixel of inset keeps the 1 pixel border inside the widget, since the pen is
            // centred on the path.
            path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
            p.fillPath(path, colors::themeCardFill());
            p.setPen(QPen(colors::themeCardStroke(), 1));
            p.drawPath(path);
        }
    };
    auto* card = new Card(parent);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(8);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(6);
    auto* icon = new QLabel(card);
    icon->setPixmap(symbols::pixmap(symbol, colors::themeAccentBright(), 14, card->devicePixelRatioF()));
    auto* title = new ThemeLabel(label, card);
    title->setTextStyle(TextStyle::subheadline, QFont::Bold);
    title->setColorSource([] { return colors::themeAccentBright(); });
    heading->addWidget(icon);
    heading->addWidget(title, 1);
    auto* body = new ThemeLabel(text, card, 72);
    body->setTextStyle(TextStyle::caption);
    body->setWordWrap(true);
    column->addLayout(heading);
    column->addWidget(body);
    return card;
}

} // namespace

ConsentRow::ConsentRow(const QString& text, QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    // The text wraps: the row may be narrower than its natural width.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Lets the parent layout ask heightForWidth, so a narrow row grows taller to fit its wrapped
    // text.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The button's own text is not painted, as paintEvent is empty; the child label shows it.
    setText(text);
    setAccessibleName(text);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    m_mark = new QLabel(this);
    m_mark->setFixedSize(22, 22);
    auto* label = new ThemeLabel(text, this);
    label->setTextStyle(TextStyle::subheadline);
    label->setWordWrap(true);
    // The mark and the label cover the row, so they let the mouse through; otherwise clicks on
    // them would not reach the button as its own.
    for (QWidget* w : {static_cast<QWidget*>(m_mark), static_cast<QWidget*>(label)})
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_mark, 0, Qt::AlignTop);
    row->addWidget(label, 1);
    connect(this, &QAbstractButton::toggled, this, [this] { refresh(); });
    // toggled fires on a change, not at the start, so the first mark has to be drawn here.
    refresh();
}

QSize ConsentRow::sizeHint() const { return layout()->sizeHint(); }
QSize ConsentRow::minimumSizeHint() const { return layout()->minimumSize(); }
// The layout knows how the label wraps, so the height at a given width comes from it.
int ConsentRow::heightForWidth(int width) const { return layout()->totalHeightForWidth(width); }
// QAbstractButton leaves this pure virtual, so it must exist; the child widgets do the drawing.
void ConsentRow::paintEvent(QPaintEvent*) {}

void ConsentRow::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    // The colour is baked into the mark's pixmap, so it has to be made again for a new palette.
    if (event->type() == QEvent::PaletteChange)
        refresh();
}

void ConsentRow::refresh()
{
    const bool on = isChecked();
    m_mark->setPixmap(symbols::pixmap(on ? QStringLiteral("checkmark.square.fill") : QStringLiteral("square"),
                                      on ? colors::themeAccent() : colors::themeInk(40), 22,
                                      devicePixelRatioF()));
}

// Ids are new on every call, so a slide cannot be matched by id between two lists. The order here
// is the page order, and adding or removing an entry means changing kSlideCount too.
QList<OnboardingView::Slide> OnboardingView::makeSlides()
{
    auto slide = [](const char* icon, const char* title, const char* body) {
        return Slide{AppPaths::newUuidString(), QString::fromUtf8(icon), QString::fromUtf8(title),
                     QString::fromUtf8(body)};
    };
    return {
        slide("text.bubble.fill", "話した言葉で、そのまま編集",
              "収録すると自動で文字起こし。文字を消すだけで、その部分の音声と映像がカットされます。波形とにらめっこは、もう不要です。"),
        slide("slider.horizontal.3", "スタジオ級の仕上がりを、指先で",
              "マイクごとの音量・EQ、BGM、無音の自動カット、AIのトピック抽出。プロの工程をまるごとパソコンに。"),
        slide("video.fill", "ビデオポッドキャストも一台で",
              "パソコンのカメラや iPhone をワイヤレスカメラにして収録。縦型・横型の書き出しとテロップ焼き込みまで対応します。"),
        slide("antenna.radiowaves.left.and.right", "作ったらすぐ、世界へ配信",
              "Orvanta Studio に公開すれば RSS フィードを発行。Spotify や Apple Podcasts に登録できます。"),
    };
}

OnboardingView::OnboardingView(ThemeManager& themeManager, Defaults& defaults, bool startAtConsent,
                               std::function<void()> onFinish,
                               std::function<void(const QUrl&)> openLink, QWidget* parent)
    : QDialog(parent), m_themeManager(themeManager), m_defaults(defaults),
      m_onFinish(std::move(onFinish)), m_openLink(std::move(openLink)), m_slides(makeSlides())
{
    setWindowTitle(QStringLiteral("Orvanta Studio へようこそ"));
    resize(620, 720);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* holder = new QWidget(this);
    // The content stops growing at 560 pixels, while the background fills the whole window.
    holder->setMaximumWidth(560);
    outer->addWidget(holder);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* topBar = new QHBoxLayout;
    topBar->setContentsMargins(0, 16, 24, 0);
    topBar->addStretch(1);
    m_skip = new QPushButton(QStringLiteral("スキップ"), holder);
    m_skip->setFlat(true);
    m_skip->setCursor(Qt::PointingHandCursor);
    m_skip->setFont(textFont(TextStyle::subheadline));
    topBar->addWidget(m_skip);
    auto* topHolder = new QWidget(holder);
    // The fixed height keeps the top strip in place when the skip button is hidden on the consent
    // page, so the pages below do not jump.
    topHolder->setFixedHeight(40);
    topHolder->setLayout(topBar);
    column->addWidget(topHolder);

    m_stack = new QStackedWidget(holder);
    // The order of adding gives the stack indices that m_page refers to: slides, then the theme
    // choice, then the consent.
    for (const Slide& s : m_slides)
        m_stack->addWidget(makeSlidePage(s));
    m_stack->addWidget(makeDesignPage());
    m_stack->addWidget(makeConsentPage());
    column->addWidget(m_stack, 1);

    // pageCount reads m_slides, which the initialiser list has already filled: 4 slides and 2 more
    // pages make 6 dots.
    auto* dots = new PageDots(pageCount(), holder);
    m_dots = dots;
    column->addWidget(dots);
    column->addSpacing(20);

    m_primary = new PrimaryButton(holder);
    auto* primaryRow = new QHBoxLayout;
    primaryRow->setContentsMargins(32, 0, 32, 36);
    primaryRow->addWidget(m_primary);
    column->addLayout(primaryRow);

    connect(m_skip, &QPushButton::clicked, this, &OnboardingView::skip);
    connect(m_primary, &QPushButton::clicked, this, &OnboardingView::primaryAction);
    // m_terms is created by makeConsentPage, so this must come after the pages are built. Ticking
    // the box has to run refresh, as that is where the primary button is enabled.
    connect(m_terms, &QAbstractButton::toggled, this, &OnboardingView::refresh);
    // The background is painted from the current theme, so a repaint is enough to switch it.
    connect(&m_themeManager, &ThemeManager::themeIDChanged, this, [this] { update(); });

    // Someone who starts here sees the consent alone: there is no step back, and refresh hides the
    // skip button.
    if (startAtConsent)
        m_page = kSlideCount + 1;
    refresh();
}

QWidget* OnboardingView::makeSlidePage(const Slide& slide)
{
    // Made without a parent; QStackedWidget takes ownership when the constructor adds the page.
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setSpacing(28);
    // This stretch and the one at the end share the spare height, which centres the emblem and the
    // texts.
    column->addStretch(1);
    column->addWidget(new Emblem(slide.icon, page), 0, Qt::AlignHCenter);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(36, 0, 36, 0);
    texts->setSpacing(14);
    auto* title = new ThemeLabel(slide.title, page);
    title->setTextStyle(TextStyle::title, QFont::Bold);
    title->setAlignment(Qt::AlignHCenter);
    title->setWordWrap(true);
    auto* body = new ThemeLabel(slide.body, page, 70);
    body->setTextStyle(TextStyle::callout);
    body->setAlignment(Qt::AlignHCenter);
    body->setWordWrap(true);
    texts->addWidget(title);
    texts->addWidget(body);
    column->addLayout(texts);
    column->addStretch(1);
    return page;
}

QWidget* OnboardingView::makeDesignPage()
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 12, 0, 8);
    column->setSpacing(18);
    auto* title = new ThemeLabel(QStringLiteral("お好みのデザイン(任意)"), content);
    title->setTextStyle(TextStyle::title, QFont::Bold);
    title->setAlignment(Qt::AlignHCenter);
    auto* text = new ThemeLabel(
        QStringLiteral("このままでも大丈夫。好みの雰囲気があれば選べます。あとから設定でいつでも変更できます。"),
        content, 70);
    text->setTextStyle(TextStyle::callout);
    text->setAlignment(Qt::AlignHCenter);
    text->setWordWrap(true);
    text->setContentsMargins(24, 0, 24, 0);
    auto* header = new QVBoxLayout;
    header->setSpacing(8);
    header->addWidget(title);
    header->addWidget(text);
    column->addLayout(header);
    m_picker = new ThemePickerView(m_themeManager, content);
    auto* pickerRow = new QHBoxLayout;
    pickerRow->setContentsMargins(20, 0, 20, 0);
    pickerRow->addWidget(m_picker);
    column->addLayout(pickerRow);
    column->addStretch(1);
    return makeClearScrollArea(content);
}

// Besides building the page, fills m_terms, m_listing and the two link members, which the
// constructor, refresh and primaryAction rely on.
QWidget* OnboardingView::makeConsentPage()
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(28, 4, 28, 10);
    column->setSpacing(18);

    auto* header = new QVBoxLayout;
    header->setSpacing(8);
    auto* title = new ThemeLabel(QStringLiteral("ご利用の前に"), content);
    title->setTextStyle(TextStyle::title, QFont::Bold);
    auto* lead = new ThemeLabel(
        QStringLiteral("Orvanta Studio をはじめる前に、利用規約への同意をお願いします。"), content, 75);
    lead->setTextStyle(TextStyle::callout);
    lead->setWordWrap(true);
    header->addWidget(title);
    header->addWidget(lead);
    column->addLayout(header);

    column->addWidget(infoCard(
        QStringLiteral("antenna.radiowaves.left.and.right"), QStringLiteral("番組の掲載について"),
        QStringLiteral("ホスティングで公開した番組は、RSS を通じて当社の提携メディア「ラジオゾルヴァイ」で紹介・掲載・放送されることがあります。掲載は番組ごとにいつでも停止できます。"),
        content));
    column->addWidget(infoCard(
        QStringLiteral("chart.bar"), QStringLiteral("利用状況の送信について"),
        QStringLiteral("どの機能がどれくらい使われているかを匿名で記録し、アプリの改善だけに使います。音声・文字起こし・番組名は送りません。広告や追跡には一切使いません。マイページの「利用状況を送る」からいつでもオフにできます。"),
        content));

    auto* boxes = new QVBoxLayout;
    boxes->setSpacing(14);
    m_terms = new ConsentRow(QStringLiteral("利用規約とプライバシーポリシーに同意します(必須)"), content);
    // Starts unticked and does not hold back the primary button; its state is read once, when the
    // user finishes.
    m_listing = new ConsentRow(
        QStringLiteral("(任意)公開した番組を提携メディア(ラジオゾルヴァイ)に掲載してもよい ※オフのままでも全機能そのまま使えます。番組ごとにいつでも変更できます"),
        content);
    boxes->addWidget(m_terms);
    boxes->addWidget(m_listing);
    column->addLayout(boxes);

    auto* links = new QHBoxLayout;
    links->setSpacing(18);
    m_termsLink = linkButton(QStringLiteral("利用規約を読む"), content);
    m_privacyLink = linkButton(QStringLiteral("プライバシーポリシー"), content);
    links->addWidget(m_termsLink);
    links->addWidget(m_privacyLink);
    links->addStretch(1);
    column->addLayout(links);
    // The address is worked out at the click, so it follows the setting as it is then. Without an
    // openLink callback the click does nothing.
    connect(m_termsLink, &QPushButton::clicked, this, [this] {
        if (m_openLink)
            m_openLink(guide::termsPageURL(m_defaults));
    });
    connect(m_privacyLink, &QPushButton::clicked, this, [this] {
        if (m_openLink)
            m_openLink(guide::privacyPolicyURL(m_defaults));
    });

    auto* note = new ThemeLabel(
        QStringLiteral("「同意してはじめる」を押すと、利用規約に同意したものとみなされます。"), content, 50);
    note->setTextStyle(TextStyle::caption2);
    note->setWordWrap(true);
    column->addWidget(note);
    column->addStretch(1);
    return makeClearScrollArea(content);
}

QString OnboardingView::primaryTitle() const
{
    if (m_page == kSlideCount)
        return QStringLiteral("このデザインで進む");
    if (m_page > kSlideCount)
        return QStringLiteral("同意してはじめる");
    return QStringLiteral("次へ");
}

// Moves one page on, or finishes from the consent page. It is public and can be called without the
// button, so it checks the terms itself and does not rely on the button being disabled.
void OnboardingView::primaryAction()
{
    if (m_page > kSlideCount) {
        if (!m_terms->isChecked())
            return;
        // The theme choice and the consent are stored before the callback, so whatever it starts
        // can already read them. The return right after it keeps this method from touching the
        // dialog again, as the callback may close it.
        m_themeManager.setHasPicked(true);
        guide::recordConsent(m_defaults, m_listing->isChecked());
        if (m_onFinish)
            m_onFinish();
        return;
    }
    setPage(m_page + 1);
}

// Leads to the consent page, not past it: from page 1 the user lands on page 5. The current theme
// then counts as chosen, even if the theme page was not shown.
void OnboardingView::skip()
{
    m_themeManager.setHasPicked(true);
    setPage(kSlideCount + 1);
}

void OnboardingView::setPage(int page)
{
    // The range ends at the consent page, 0 to 5 with four slides, so the stack is not asked for a
    // page beyond it.
    m_page = std::clamp(page, 0, kSlideCount + 1);
    refresh();
}

// Sets every control from m_page and the terms box, so it can run again at any time and must run
// after either changes.
void OnboardingView::refresh()
{
    m_stack->setCurrentIndex(m_page);
    // The header holds the dots as a plain QWidget because PageDots is local to this source; the
    // constructor stores nothing else there, which makes the cast valid.
    static_cast<PageDots*>(m_dots)->setCurrent(m_page);
    m_skip->setVisible(m_page <= kSlideCount);
    m_primary->setText(primaryTitle());
    // Locked in one case: on the consent page while the terms are unticked.
    m_primary->setEnabled(!(m_page == kSlideCount + 1 && !m_terms->isChecked()));
    m_primary->update();
}

void OnboardingView::closeEvent(QCloseEvent* event)
{
    // Closing by finishing goes through done(), which never reaches here.
    event->ignore();
    // This is a request: the ignored event leaves the window open until the receiver acts.
    Q_EMIT quitRequested();
}

void OnboardingView::keyPressEvent(QKeyEvent* event)
{
    // Ctrl+Q whatever the platform's key scheme says (some have no quit key).
    const bool quit = event->matches(QKeySequence::Quit)
        || (event->key() == Qt::Key_Q && event->modifiers() == Qt::ControlModifier);
    // A quit key ends here and does not reach QDialog.
    if (quit) {
        Q_EMIT quitRequested();
        return;
    }
    // QDialog turns Esc into reject(), whose empty override keeps the sheet open.
    QDialog::keyPressEvent(event);
}

void OnboardingView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Covers the full window, including the strips beside the content column.
    ForestBackground::paint(p, QRectF(rect()), AppTheme::current());
}
