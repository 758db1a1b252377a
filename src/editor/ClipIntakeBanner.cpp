/*
 * Shows the state of a remote camera's clips in a floating capsule and starts fetching them on a
 * click. The camera browser's two signals lead to refresh(), which fills and shows either the
 * progress row or the button, hides the banner when there is nothing to say, then sizes and
 * centres it. The painted capsule is smaller than the widget, since the margins leave room for the
 * shadow.
 */
#include "editor/ClipIntakeBanner.h"

#include "camera/RemoteCameraBrowser.h"
#include "editor/MediaIntake.h"
#include "editor/ProjectViewModel.h"
#include "ui/AppTheme.h"
#include "ui/Symbols.h"
#include "ui/TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QToolButton>

#include <cmath>

namespace
{

constexpr int kInsetH = 14;
constexpr int kInsetV = 8;
constexpr int kTopSpace = 8;
constexpr int kShadow = 9; // room for the shadow (radius 6, 3 down)

} // namespace

ClipIntakeBanner::ClipIntakeBanner(ProjectViewModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("clipIntakeBanner"));
    auto* layout = new QHBoxLayout(this);
    // These margins match the capsule drawn in paintEvent(): the shadow's share is added at the
    // sides and the bottom but not at the top, where the capsule touches the widget's edge.
    // Changing one without the other puts the content off centre.
    layout->setContentsMargins(kShadow + kInsetH, kInsetV, kShadow + kInsetH, kInsetV + kShadow);
    const QColor ink = AppTheme::current().ink;

    m_progressRow = new QWidget(this);
    auto* row = new QHBoxLayout(m_progressRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    m_bar = new QProgressBar(m_progressRow);
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(false);
    m_bar->setFixedSize(120, 6);
    m_progressText = new QLabel(m_progressRow);
    m_progressText->setFont(textFont(TextStyle::caption, QFont::Medium));
    m_progressText->setTextFormat(Qt::PlainText);
    row->addWidget(m_bar, 0, Qt::AlignVCenter);
    row->addWidget(m_progressText, 0, Qt::AlignVCenter);
    layout->addWidget(m_progressRow);

    auto* button = new QToolButton(this);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(textFont(TextStyle::caption, QFont::DemiBold));
    button->setIcon(symbols::icon(QStringLiteral("square.and.arrow.down.on.square"), ink, 14));
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    m_button = button;
    layout->addWidget(m_button);
    connect(m_button, &QAbstractButton::clicked, this, [this] { m_model.fetchAllClips(); });

    RemoteCameraBrowser& cameras = m_model.remoteCameras();
    connect(&cameras, &RemoteCameraBrowser::transferProgressChanged, this, [this] { refresh(); });
    connect(&cameras, &RemoteCameraBrowser::availableClipsChanged, this, [this] { refresh(); });
    refresh();
}

QString ClipIntakeBanner::text() const
{
    if (isHidden())
        return QString();
    return showsProgress() ? m_progressText->text() : m_button->text();
}

bool ClipIntakeBanner::showsProgress() const
{
    return !isHidden() && !m_progressRow->isHidden();
}

// A running transfer takes precedence over waiting clips and shows the banner even when none wait.
// Exactly one of row and button is unhidden, so the layout is sized for that one.
void ClipIntakeBanner::refresh()
{
    const std::optional<double> progress = m_model.remoteCameras().transferProgress();
    const int waiting = m_model.availableClipCount();
    if (progress) {
        // The bar counts in thousandths: 0.4567 becomes 456. Clamping keeps a value outside 0 to 1
        // within the bar's range, as QProgressBar ignores values beyond it.
        m_bar->setValue(int(std::clamp(*progress, 0.0, 1.0) * 1000));
        m_progressText->setText(MediaIntake::transferText(*progress));
    } else {
        m_button->setText(MediaIntake::waitingText(waiting));
    }
    m_progressRow->setVisible(progress.has_value());
    m_button->setVisible(!progress);
    setVisible(progress || waiting > 0);
    // place() returns before sizing when there is no parent, so the size is settled here as well.
    adjustSize();
    place();
}

// The banner does not watch its parent's size, so this has to be called again after the parent is
// resized. raise() keeps it above its siblings.
void ClipIntakeBanner::place()
{
    if (!parentWidget())
        return;
    adjustSize();
    move((parentWidget()->width() - width()) / 2, kTopSpace);
    raise();
}

void ClipIntakeBanner::paintEvent(QPaintEvent*)
{
    const AppTheme theme = AppTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule = QRectF(rect()).adjusted(kShadow, 0, -kShadow, -kShadow);
    const double radius = capsule.height() / 2;
    // The soft shadow is six stacked capsules, drawn from the widest to the narrowest and 3 down.
    // Their alphas run 4, 8, 12, 16, 20, 24, which add up to 84, about 0.33 of 255; where more
    // layers overlap, close to the capsule, the shade is darker.
    for (int i = 6; i > 0; --i) {
        QPainterPath shade;
        const QRectF r = capsule.translated(0, 3).adjusted(-i, -i, i, i);
        shade.addRoundedRect(r, radius + i, radius + i);
        p.fillPath(shade, QColor(0, 0, 0, int(255 * 0.33 / 6 * (7 - i) / 3.5)));
    }
    QPainterPath path;
    path.addRoundedRect(capsule, radius, radius);
    p.fillPath(path, theme.cardFill);
    p.setPen(QPen(withOpacity(theme.ink, 10), 1));
    p.drawPath(path);
}
