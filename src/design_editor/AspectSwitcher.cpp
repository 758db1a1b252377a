#include "design_editor/AspectSwitcher.h"

#include "ui/Symbols.h"
#include "ui/ThemeColors.h"

#include <QAbstractButton>
#include <QFont>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>

namespace
{

struct AspectCase {
    VideoExportOptions::Aspect aspect;
    const char* symbol;
    const char* label;
};

constexpr AspectCase kCases[] = {
    { VideoExportOptions::Aspect::Landscape, "rectangle", "16:9" },
    { VideoExportOptions::Aspect::Portrait, "rectangle.portrait", "9:16" },
    { VideoExportOptions::Aspect::Square, "square", "1:1" },
};

// One aspect: symbol over label on a rounded background, accent gradient when selected.
class AspectButton final : public QAbstractButton
{
public:
    AspectButton(const AspectCase& c, QWidget* parent)
        : QAbstractButton(parent)
        , m_case(c)
    {
        setText(QString::fromUtf8(c.label));
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    void setSelected(bool selected)
    {
        m_selected = selected;
        update();
    }

    QSize sizeHint() const override { return QSize(60, 7 + 15 + 3 + 12 + 7); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor ink;
        if (m_selected) {
            QLinearGradient fill(r.topLeft(), r.bottomLeft());
            fill.setColorAt(0, colors::themeAccentBright());
            fill.setColorAt(1, colors::themeAccentLight());
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            ink = colors::themeBgBottom();
        } else {
            painter.setPen(QPen(colors::themeInk(12), 1));
            painter.setBrush(colors::themeInk(6));
            ink = colors::themeInk(70);
        }
        painter.drawRoundedRect(r, 9, 9);
        const QPixmap symbol = symbols::pixmap(
            QString::fromUtf8(m_case.symbol), ink, 15, devicePixelRatioF());
        painter.drawPixmap(QPointF((width() - 15) / 2.0, 7), symbol);
        QFont font = painter.font();
        font.setPixelSize(9);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(ink);
        painter.drawText(QRectF(0, 7 + 15 + 3, width(), 12), Qt::AlignHCenter | Qt::AlignTop,
            text());
    }

private:
    AspectCase m_case;
    bool m_selected = false;
};

} // namespace

AspectSwitcher::AspectSwitcher(QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    for (const AspectCase& c : kCases) {
        auto* button = new AspectButton(c, this);
        row->addWidget(button, 1, Qt::AlignVCenter);
        m_buttons.append(button);
        connect(button, &QAbstractButton::clicked, this,
            [this, aspect = c.aspect] { Q_EMIT aspectChosen(aspect); });
    }
    setSelected(m_selected);
}

void AspectSwitcher::setSelected(VideoExportOptions::Aspect aspect)
{
    m_selected = aspect;
    for (int i = 0; i < m_buttons.size(); ++i)
        static_cast<AspectButton*>(m_buttons[i])->setSelected(kCases[i].aspect == aspect);
}

QList<QAbstractButton*> AspectSwitcher::buttons() const
{
    return m_buttons;
}
