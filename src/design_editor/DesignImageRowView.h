#pragma once

#include "model/QuiltraDocument.h"

#include <QPointer>
#include <QUndoStack>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class VideoDesignView;

// A design image of the settings panel (the background or the frame image): a 64-pixel
// thumbnail read from the package each time, the title, "追加" or "変更" to choose a
// file and, while one is set, "削除". Removing keeps the file aside for undo
// (RemovedDesignFiles). Main thread.
class DesignImageRowView final : public QWidget
{
    Q_OBJECT
public:
    using DocumentPath = std::function<QString()>;
    using Choose = std::function<void(QuiltraDocument::DesignImageRole)>;

    DesignImageRowView(QuiltraDocument& document, QUndoStack* undoStack, const QString& title,
        QuiltraDocument::DesignImageRole role, DocumentPath documentPath, Choose choose,
        QWidget* parent = nullptr);

    // The design screen's row: choosing opens the screen's image chooser for the role.
    static DesignImageRowView* forScreen(VideoDesignView& screen, const QString& title,
        QuiltraDocument::DesignImageRole role, QWidget* parent = nullptr);

    QPushButton* chooseButton() const { return m_choose; }
    QPushButton* removeButton() const { return m_remove; }
    bool showsThumbnail() const { return m_showsThumbnail; }
    void refresh();

protected:
    void changeEvent(QEvent* event) override;

private:
    std::optional<QString> currentName() const;
    void tint();

    QuiltraDocument& m_document;
    QPointer<QUndoStack> m_undoStack;
    QuiltraDocument::DesignImageRole m_role;
    DocumentPath m_documentPath;
    QLabel* m_thumbnail = nullptr;
    QPushButton* m_choose = nullptr;
    QPushButton* m_remove = nullptr;
    bool m_showsThumbnail = false;
    QString m_thumbnailKey; // path, size and time of the file shown
};
