#pragma once

#include <QList>
#include <QUuid>
#include <QWidget>

class LiveTranscriber;

class QLabel;
class QScrollArea;
class QVBoxLayout;

// The strip under the live lanes: the live transcriber's lines with their time and
// speaker tag, newest at the bottom and followed as they come; a new line adds one
// row, so a long take stays smooth. Reads the transcriber only. Main thread.
class LiveTranscriptView final : public QWidget
{
    Q_OBJECT
public:
    explicit LiveTranscriptView(LiveTranscriber& live, QWidget* parent = nullptr);

    // The palette colour of a channel: index modulo the palette, the first when absent.
    static QColor tagColor(const QList<QColor>& palette, std::optional<int> channelIndex);

    QLabel* statusLabel() const { return m_status; }
    QLabel* offLabel() const { return m_off; }
    QLabel* hintLabel() const { return m_hint; }
    // One widget per line, in order.
    QList<QWidget*> rows() const { return m_rows; }
    QScrollArea* scrollArea() const { return m_scroll; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    // The texts and the header symbol in the current theme's ink.
    void restyle();
    // Adds rows for lines that joined; starts over when the list was replaced.
    void syncRows();
    // A row for the transcriber's line at index.
    void appendRow(qsizetype index);

    LiveTranscriber& m_live;
    QLabel* m_icon = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_off = nullptr;
    QLabel* m_hint = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    QList<QWidget*> m_rows;
    QList<QUuid> m_rowIds; // the line each row shows
    qsizetype m_shownLines = 0;
    bool m_restyling = false;
};
