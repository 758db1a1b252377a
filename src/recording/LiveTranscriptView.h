#pragma once

#include <QWidget>

class LiveTranscriber;
class QLabel;
class QScrollArea;
class QVBoxLayout;

// The strip under the live lanes: the live transcriber's lines with their time and
// speaker tag, newest at the bottom and followed as they come. Reads the
// transcriber only. Main thread.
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

private:
    void refresh();
    void rebuildRows();

    LiveTranscriber& m_live;
    QLabel* m_status = nullptr;
    QLabel* m_off = nullptr;
    QLabel* m_hint = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    QList<QWidget*> m_rows;
    qsizetype m_shownLines = 0;
};
