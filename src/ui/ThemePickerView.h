#pragma once

#include "ui/AppTheme.h"

#include <QAbstractButton>
#include <QHash>
#include <QWidget>

class QDialog;
class QLabel;
class QPushButton;
class ThemeManager;

// A miniature window in a theme's own colours, whatever theme is current.
class ThemeSwatch final : public QWidget {
    Q_OBJECT
public:
    explicit ThemeSwatch(const AppTheme& theme, QWidget* parent = nullptr);
    QSize sizeHint() const override { return { 118, 84 }; }
    // Corner radius of the small card inside the swatch.
    double innerCardRadius() const { return 8 * m_theme.cornerScale; }
    static void paint(QPainter& painter, const QRectF& rect, const AppTheme& theme);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppTheme m_theme;
};

// One selectable row of the picker: swatch, name, tagline and a check mark.
class ThemeRow final : public QAbstractButton {
    Q_OBJECT
public:
    ThemeRow(ThemeID id, QWidget* parent = nullptr);
    ThemeID themeID() const { return m_id; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refreshMark();

    ThemeID m_id;
    bool m_selected = false;
    QLabel* m_mark = nullptr;
};

// The column of the three themes; choosing a row switches and saves at once.
class ThemePickerView final : public QWidget {
    Q_OBJECT
public:
    explicit ThemePickerView(ThemeManager& manager, QWidget* parent = nullptr);
    ThemeRow* row(ThemeID id) const { return m_rows.value(id); }
    void select(ThemeID id);

private:
    void refresh();

    ThemeManager& m_manager;
    QHash<ThemeID, ThemeRow*> m_rows;
};

// The "UIデザイン" settings page: one sentence and the picker.
class ThemeSettingsView final : public QWidget {
    Q_OBJECT
public:
    explicit ThemeSettingsView(ThemeManager& manager, QWidget* parent = nullptr);
    ThemePickerView* picker() const { return m_picker; }

    // The page in a window of its own over parent, wearing the theme, with
    // "閉じる"; deleted when closed.
    static QDialog* present(ThemeManager& manager, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ThemePickerView* m_picker = nullptr;
    QPushButton* m_close = nullptr;
};
