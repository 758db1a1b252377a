#include "live/SlotBookingSheet.h"

#include "live/LiveReservationView.h"
#include "live/LiveStore.h"
#include "live/LiveWidgets.h"
#include "ui/AccentText.h"
#include "ui/Backgrounds.h"
#include "ui/CardWidgets.h"
#include "ui/ThemeColors.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

using namespace cardwidgets;

SlotBookingSheet::SlotBookingSheet(
    const LiveSlot& slot, LiveStore& store, LiveReservationView& screen, QWidget* parent)
    : QDialog(parent)
    , m_slot(slot)
    , m_store(store)
    , m_screen(screen)
{
    setObjectName(QStringLiteral("slotBookingSheet"));
    setWindowTitle(QStringLiteral("枠を予約"));
    setWindowModality(Qt::WindowModal);
    resize(520, 460);

    QVBoxLayout* page = livewidgets::sheetFrame(this, QStringLiteral("枠を予約"), true);

    auto* column = new QWidget(this);
    column->setMaximumWidth(520);
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(20, 20, 20, 20);
    v->setSpacing(16);
    v->addWidget(
        plainLabel(slot.labelJst, TextStyle::title3, QFont::Bold, colors::themeInk(), column));
    auto* note = plainLabel(QStringLiteral("この 30 分枠を予約します(予約は週 1 回まで)。"),
        TextStyle::subheadline, -1, colors::themeInk(60), column);
    note->setWordWrap(true);
    v->addWidget(note);

    m_column = v;
    m_showBlockIndex = v->count();
    refreshShows();

    auto* titleBlock = new QVBoxLayout;
    titleBlock->setSpacing(6);
    titleBlock->addWidget(plainLabel(QStringLiteral("番組タイトル(任意)"), TextStyle::caption,
        QFont::DemiBold, colors::themeInk(60), column));
    m_title = new QLineEdit(screen.bookingTitle(), column);
    m_title->setObjectName(QStringLiteral("bookingTitle"));
    m_title->setPlaceholderText(QStringLiteral("例: 金曜の夜ふかしトーク"));
    connect(m_title, &QLineEdit::textChanged, this,
        [this](const QString& text) { m_screen.setBookingTitle(text); });
    titleBlock->addWidget(m_title);
    v->addLayout(titleBlock);

    m_book = livewidgets::prominentButton(QStringLiteral("この枠を予約する"), QString(),
        colors::themeAccent(), TextStyle::headline, 12, column);
    m_book->setObjectName(QStringLiteral("bookButton"));
    // Return in the title field only ends the edit.
    m_book->setAutoDefault(false);
    m_book->setDefault(false);
    connect(m_book, &QPushButton::clicked, this, [this] { m_screen.book(m_slot); });
    v->addWidget(m_book);
    v->addStretch(1);

    auto* centred = new QHBoxLayout;
    centred->addStretch(1);
    centred->addWidget(column, 100);
    centred->addStretch(1);
    page->addLayout(centred, 1);

    connect(&m_store, &LiveStore::isBusyChanged, this, &SlotBookingSheet::refreshBusy);
    // The shows come last in a refresh: a chip tapped before they arrive still gets
    // the picker when they do.
    connect(&m_store, &LiveStore::showsChanged, this, &SlotBookingSheet::refreshShows);
    refreshBusy();
}

void SlotBookingSheet::refreshShows()
{
    const QList<RemoteShowSummary>& shows = m_store.shows();
    if (!m_showPicker) {
        if (shows.isEmpty())
            return;
        buildShowBlock();
    }
    m_showBlock->setVisible(!shows.isEmpty());
    const QSignalBlocker quiet(m_showPicker);
    m_showPicker->clear();
    m_showPicker->addItem(QStringLiteral("番組なし"));
    for (const RemoteShowSummary& show : shows)
        m_showPicker->addItem(show.title, show.slug);
    const std::optional<QString> chosen = m_screen.selectedShowSlug();
    m_showPicker->setCurrentIndex(chosen ? std::max(0, m_showPicker->findData(*chosen)) : 0);
}

void SlotBookingSheet::buildShowBlock()
{
    QWidget* column = m_column->parentWidget();
    m_showBlock = new QWidget(column);
    auto* block = new QVBoxLayout(m_showBlock);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(6);
    block->addWidget(plainLabel(QStringLiteral("番組"), TextStyle::caption, QFont::DemiBold,
        colors::themeInk(60), m_showBlock));
    m_showPicker = new QComboBox(m_showBlock);
    m_showPicker->setObjectName(QStringLiteral("showPicker"));
    m_showPicker->setAccessibleName(QStringLiteral("番組"));
    m_showPicker->setStyleSheet(
        QStringLiteral("QComboBox { color: %1; }").arg(styleColor(colors::themeAccentText())));
    connect(m_showPicker, &QComboBox::currentIndexChanged, this, [this](int index) {
        const QVariant slug = m_showPicker->itemData(index);
        m_screen.setSelectedShowSlug(
            slug.isValid() ? std::optional<QString>(slug.toString()) : std::nullopt);
    });
    block->addWidget(m_showPicker, 0, Qt::AlignLeft);
    auto* hint = plainLabel(
        QStringLiteral("選ぶと、生放送中その番組のサムネ・説明でラジオゾルヴァイに表示されます。"),
        TextStyle::caption2, -1, colors::themeInk(40), m_showBlock);
    hint->setWordWrap(true);
    block->addWidget(hint);
    m_column->insertWidget(m_showBlockIndex, m_showBlock);
}

void SlotBookingSheet::refreshBusy()
{
    m_book->setEnabled(!m_store.isBusy());
    livewidgets::setBusy(m_book, m_store.isBusy());
}
