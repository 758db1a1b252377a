#pragma once

#include <QAbstractButton>
#include <QDialog>
#include <QList>
#include <QUrl>

#include <functional>

class Defaults;
class QLabel;
class QPushButton;
class QStackedWidget;
class ThemeManager;
class ThemePickerView;

// A check box drawn as a symbol and wrapping text.
class ConsentRow final : public QAbstractButton {
    Q_OBJECT
public:
    ConsentRow(const QString& text, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    // The text wraps, so the row may be narrower than its natural width.
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    QLabel* m_mark = nullptr;
};

// The first-run sheet: four feature slides, the theme choice and the consent
// page. Finishing records the theme as chosen and the consent, then calls
// onFinish; the presenter closes the sheet. Links open through openLink. Nothing
// else dismisses it: Esc does nothing, and closing the window or Ctrl+Q asks the
// presenter to quit the program, since nothing may be used before the consent.
class OnboardingView final : public QDialog {
    Q_OBJECT
public:
    struct Slide {
        QString id;
        QString icon;
        QString title;
        QString body;
    };

    OnboardingView(ThemeManager& themeManager, Defaults& defaults, bool startAtConsent,
                   std::function<void()> onFinish, std::function<void(const QUrl&)> openLink,
                   QWidget* parent = nullptr);

    static QList<Slide> makeSlides();

    int page() const { return m_page; }
    int pageCount() const { return int(m_slides.size()) + 2; }
    QString primaryTitle() const;
    QPushButton* primaryButton() const { return m_primary; }
    QPushButton* skipButton() const { return m_skip; }
    ConsentRow* termsCheckbox() const { return m_terms; }
    ConsentRow* listingCheckbox() const { return m_listing; }
    QPushButton* termsLinkButton() const { return m_termsLink; }
    QPushButton* privacyLinkButton() const { return m_privacyLink; }
    ThemePickerView* picker() const { return m_picker; }

    void primaryAction();
    void skip();
    // Refused: the sheet ends only by finishing.
    void reject() override { }

Q_SIGNALS:
    // The user closed the window or pressed Ctrl+Q before finishing.
    void quitRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* makeSlidePage(const Slide& slide);
    QWidget* makeDesignPage();
    QWidget* makeConsentPage();
    void setPage(int page);
    void refresh();

    ThemeManager& m_themeManager;
    Defaults& m_defaults;
    std::function<void()> m_onFinish;
    std::function<void(const QUrl&)> m_openLink;
    QList<Slide> m_slides;
    int m_page = 0;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_dots = nullptr;
    QPushButton* m_skip = nullptr;
    QPushButton* m_primary = nullptr;
    ConsentRow* m_terms = nullptr;
    ConsentRow* m_listing = nullptr;
    QPushButton* m_termsLink = nullptr;
    QPushButton* m_privacyLink = nullptr;
    ThemePickerView* m_picker = nullptr;
};
