#pragma once

#include <QList>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>

// The rows of a settings panel list, one per element id in list order. While the ids
// stay the same the rows are kept and refreshed in place, so a slider being dragged
// or a field being typed in keeps its state; a change of ids rebuilds them. Main
// thread.
template <typename Row> class KeyedRows final
{
public:
    using Make = std::function<Row*(const QString& id, QWidget* parent)>;

    KeyedRows(QVBoxLayout* layout, QWidget* parent, Make make)
        : m_layout(layout)
        , m_parent(parent)
        , m_make(std::move(make))
    {
    }

    void update(const QList<QString>& ids)
    {
        if (ids != m_ids) {
            for (Row* row : m_rows)
                row->deleteLater();
            for (Row* row : m_rows)
                row->hide();
            m_rows.clear();
            m_ids = ids;
            for (const QString& id : ids) {
                Row* row = m_make(id, m_parent);
                m_layout->addWidget(row);
                m_rows.append(row);
            }
        }
        for (Row* row : m_rows)
            row->refresh();
    }

    const QList<Row*>& rows() const { return m_rows; }

private:
    QVBoxLayout* m_layout;
    QWidget* m_parent;
    Make m_make;
    QList<QString> m_ids;
    QList<Row*> m_rows;
};
