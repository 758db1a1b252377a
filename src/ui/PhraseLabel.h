#pragma once

#include <QLabel>
#include <QStringList>

// A plain-text label whose wrapped Japanese lines break only between phrases, so a
// word never splits across lines; text() stays the text as given. Other texts, and
// labels that do not wrap, behave as QLabel. Main thread.
class PhraseLabel : public QLabel
{
    Q_OBJECT
public:
    explicit PhraseLabel(const QString& text = {}, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

    // The lines the text is drawn in at the label's present width.
    QStringList shownLines() const;

    // Unwrapped, a text too long for the label is shortened with "…" where mode says,
    // and the label asks for no width of its own: a long name from outside cannot push
    // its row's controls away.
    void setElidesOnOneLine(bool on, Qt::TextElideMode mode = Qt::ElideRight);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool wrapsAtPhrases() const;
    bool elides() const;
    QString elidedLine() const;
    int drawFlags() const;
    QSize sizeForWidth(int width) const;

    bool m_elidesOnOneLine = false;
    Qt::TextElideMode m_elideMode = Qt::ElideRight;
};
