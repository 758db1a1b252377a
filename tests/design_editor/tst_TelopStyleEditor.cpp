/*
 * Drives the caption style editor as a user would and checks the document, the undo stack and
 * which rows are on view. Each test gets a new document, undo stack and window, and makeEditor
 * places an editor over them. Data flows both ways: controls write to the style in the document,
 * and a change made to the document refreshes the rows. Switches, segments, menus and band-image
 * changes leave undo steps, while sliders and colour picks leave none. Rows are looked up by their
 * Japanese titles, so those strings must match the editor's exactly.
 */
#include "design_editor/ColorRowView.h"
#include "design_editor/SliderRowView.h"
#include "design_editor/SwitchRowView.h"
#include "design_editor/TelopAnimationSection.h"
#include "design_editor/TelopStyleEditor.h"
#include "model/QuiltraDocument.h"
#include "platform/Defaults.h"
#include "ui/AlertDialog.h"
#include "ui/AppTheme.h"
#include "ui/SegmentedControl.h"
#include "ui/ThemeManager.h"
#include "ui/ThemeRoot.h"
#include "ui/ToggleSwitch.h"

#include "editor/PictureColors.h"
#include "support/TestMain.h"

#include <QComboBox>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QObject>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUndoStack>
#include <QWheelEvent>

#include <limits>
#include <memory>

namespace
{

// Handed to the editor in place of a style; with this one it edits the captions, with
// chapterTitles the title style one level deeper.
TelopStyle& captions(PodProject& p)
{
    return p.videoDesign.telop;
}

TelopStyle& chapterTitles(PodProject& p)
{
    return p.videoDesign.topicTitle.style;
}

// Changes the caption style from outside the editor. The null undo stack keeps it out of the
// history, so the step counts in the tests cover the editor's own changes only.
void setStyle(QuiltraDocument& document, const std::function<void(TelopStyle&)>& change)
{
    document.updateProject(nullptr, [&](PodProject& p) { change(p.videoDesign.telop); });
}

// isVisibleTo tells whether the widget would be seen if the editor were shown, so most tests need
// no window on screen. A null widget counts as not shown.
bool shown(QWidget* widget, QWidget* editor)
{
    return widget && widget->isVisibleTo(editor);
}

} // namespace

class TestTelopStyleEditor : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs init and cleanup around each test function, and around each row of a
    // data-driven one, so no style or undo step carries over.
    void init();
    void cleanup();
    void valueTexts_data();
    void valueTexts();
    void freePositionShowsSlidersAndLocksPicker();
    void outlineRowsFollowEitherOutline();
    void bandGroupAndImageRules();
    void undoStepsPerKindOfControl();
    void sliderDragGoesBackWithTheNextUndo();
    void colourPickWritesUpperCaseHex();
    void animationRowsComeAndGo();
    void karaokeOnlyWhereOffered();
    void chapterEditorNeverWritesCaptionStyle();
    void unsavedBandImageShowsAlert();
    void bandImageChosenAndRemoved();
    void unreadableBandImageKeepsTheBand();
    void anotherThemeRestylesTheEditor_data();
    void anotherThemeRestylesTheEditor();
    void longSliderTitlesWrapInsteadOfBeingCut();
    void wheelScrollsThePanelAndChangesNoControl();

private:
    TelopStyleEditor* makeEditor(
        QuiltraDocument::TelopStylePath root = captions, bool karaoke = true, QString path = {});

    // The editor refers to the document and the undo stack and is owned by the window, which
    // decides the order in cleanup.
    std::unique_ptr<QuiltraDocument> m_document;
    std::unique_ptr<QUndoStack> m_undo;
    std::unique_ptr<QWidget> m_window;
};

void TestTelopStyleEditor::init()
{
    m_document = std::make_unique<QuiltraDocument>();
    m_undo = std::make_unique<QUndoStack>();
    m_window = std::make_unique<QWidget>();
}

void TestTelopStyleEditor::cleanup()
{
    // The window goes first because it deletes the editor, which still refers to the document and
    // the undo stack.
    m_window.reset();
    m_undo.reset();
    m_document.reset();
}

TelopStyleEditor* TestTelopStyleEditor::makeEditor(
    QuiltraDocument::TelopStylePath root, bool karaoke, QString path)
{
    // The window owns the editor. The lambda keeps its own copy of the path and hands it out when
    // the editor asks; an empty path stands for a project not yet saved.
    auto* editor = new TelopStyleEditor(
        *m_document, m_undo.get(), std::move(root), [path] { return path; }, karaoke,
        m_window.get());
    editor->resize(320, 1400);
    return editor;
}

void TestTelopStyleEditor::valueTexts_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<double>("stored");
    QTest::addColumn<QString>("text");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The text is the stored scale times 1000: 0.05 reads 50.
    QTest::newRow("fontScale 0.05") << "文字サイズ" << 0.05 << "50";
    // Padding is shown times 100, without a percent sign.
    QTest::newRow("bandPadH 1.5") << "余白(横)" << 1.5 << "150";
    QTest::newRow("bandOpacity 0.72") << "帯の濃さ" << 0.72 << "72%";
    // 99.9 is cut and not rounded, so the text does not claim a full 100%.
    QTest::newRow("bandOpacity 0.999") << "帯の濃さ" << 0.999 << "99%";
    QTest::newRow("bandCornerFrac 0.28") << "帯の角丸" << 0.28 << "28";
    // The text shows the stored value with one decimal, even where the slider itself cannot go
    // that far.
    QTest::newRow("outlineWidth outside range") << "縁取りの太さ" << 7.24 << "7.2";
    QTest::newRow("posX NaN") << "よこ位置" << nan << "—";
    // The number is finite but far too large to show as a percentage, so it gets the same dash as
    // NaN and infinity.
    QTest::newRow("bandOpacity huge") << "帯の濃さ" << 1e300 << "—";
    QTest::newRow("fontScale infinite")
        << "文字サイズ" << std::numeric_limits<double>::infinity() << "—";
}

void TestTelopStyleEditor::valueTexts()
{
    QFETCH(QString, row);
    QFETCH(double, stored);
    QFETCH(QString, text);
    TelopStyleEditor* editor = makeEditor();
    // Maps the row's title to the field it shows. The last branch takes what is left, the
    // horizontal position, so a new title in the data needs its own branch here.
    double TelopStyle::*field = nullptr;
    if (row == "文字サイズ")
        field = &TelopStyle::fontScale;
    else if (row == "余白(横)")
        field = &TelopStyle::bandPadH;
    else if (row == "帯の濃さ")
        field = &TelopStyle::bandOpacity;
    else if (row == "帯の角丸")
        field = &TelopStyle::bandCornerFrac;
    else if (row == "縁取りの太さ")
        field = &TelopStyle::outlineWidth;
    else
        field = &TelopStyle::posX;
    // The value is stored after the editor was built, so the row must follow the document and not
    // only read it at the start.
    setStyle(*m_document, [&](TelopStyle& s) { s.*field = stored; });
    QCOMPARE(editor->slider(row)->valueText(), text);
}

void TestTelopStyleEditor::freePositionShowsSlidersAndLocksPicker()
{
    // The free position is stored while it is still switched off, to show that the sliders take it
    // up once they appear.
    setStyle(*m_document, [](TelopStyle& s) {
        s.posX = 0.25;
        s.posY = 0.4;
    });
    TelopStyleEditor* editor = makeEditor();
    QVERIFY(editor->positionPicker()->isEnabled());
    QVERIFY(!shown(editor->slider("よこ位置"), editor));
    editor->switchRow("自由位置")->toggle()->click();
    QCOMPARE(m_document->project().videoDesign.telop.customPos, true);
    // The fixed positions have no effect on a freely placed caption, so the picker is locked as
    // long as the switch is on.
    QVERIFY(!editor->positionPicker()->isEnabled());
    QVERIFY(shown(editor->slider("よこ位置"), editor));
    QCOMPARE(editor->slider("よこ位置")->valueText(), QStringLiteral("25%"));
    QCOMPARE(editor->slider("たて位置")->valueText(), QStringLiteral("40%"));
    editor->switchRow("自由位置")->toggle()->click();
    QVERIFY(editor->positionPicker()->isEnabled());
    QVERIFY(!shown(editor->slider("たて位置"), editor));
    // Switching back does not clear the stored position, so switching on again would return to it.
    QCOMPARE(m_document->project().videoDesign.telop.posX, 0.25);
    QCOMPARE(m_undo->count(), 2);
}

// The colour and width rows serve both kinds of outline, so they stay as long as one of the two is
// on. The outer colour belongs to the double outline alone.
void TestTelopStyleEditor::outlineRowsFollowEitherOutline()
{
    setStyle(*m_document, [](TelopStyle& s) {
        s.stroke = true;
        s.doubleOutline = true;
    });
    TelopStyleEditor* editor = makeEditor();
    QVERIFY(shown(editor->colorRow("外側の色"), editor));
    // The plain outline is now off but the double one is still on, so the shared rows must remain.
    editor->switchRow("縁取り")->toggle()->click();
    QCOMPARE(m_document->project().videoDesign.telop.stroke, false);
    QVERIFY(shown(editor->colorRow("縁取りの色"), editor));
    QVERIFY(shown(editor->slider("縁取りの太さ"), editor));
    editor->switchRow("二重アウトライン")->toggle()->click();
    QVERIFY(!shown(editor->colorRow("縁取りの色"), editor));
    QVERIFY(!shown(editor->slider("縁取りの太さ"), editor));
    QVERIFY(!shown(editor->colorRow("外側の色"), editor));
}

void TestTelopStyleEditor::bandGroupAndImageRules()
{
    setStyle(*m_document, [](TelopStyle& s) {
        s.band = TelopStyle::Band::Solid;
        s.bandImageName = QStringLiteral("band-a.png");
    });
    // With an image set, the image takes the place of the colour: the colour and opacity rows go,
    // and the remove button stands where the choose button was.
    TelopStyleEditor* editor = makeEditor();
    QVERIFY(shown(editor->bandImageRow(), editor));
    QVERIFY(shown(editor->removeBandImageButton(), editor));
    QVERIFY(!shown(editor->chooseBandImageButton(), editor));
    QVERIFY(!shown(editor->colorRow("帯の色"), editor));
    QVERIFY(!shown(editor->slider("帯の濃さ"), editor));
    QVERIFY(shown(editor->switchRow("画面幅いっぱいの帯"), editor));

    editor->bandPicker()->segment(0)->click(); // "なし"
    QCOMPARE(m_document->project().videoDesign.telop.band, TelopStyle::Band::None);
    QVERIFY(!shown(editor->bandImageRow(), editor));
    QVERIFY(!shown(editor->slider("余白(縦)"), editor));
    // Choosing no band hides the image row but keeps the image name, so the choice is not lost.
    QCOMPARE(m_document->project().videoDesign.telop.bandImageName,
        std::optional<QString>(QStringLiteral("band-a.png")));

    editor->bandPicker()->segment(2)->click(); // "グラデ"
    // Clearing the image from outside brings back the colour and opacity rows and the choose
    // button.
    setStyle(*m_document, [](TelopStyle& s) { s.bandImageName.reset(); });
    QVERIFY(shown(editor->colorRow("帯の色"), editor));
    QVERIFY(shown(editor->slider("帯の濃さ"), editor));
    QVERIFY(shown(editor->chooseBandImageButton(), editor));
    QCOMPARE(editor->slider("帯の濃さ")->valueText(), QStringLiteral("55%"));
}

void TestTelopStyleEditor::undoStepsPerKindOfControl()
{
    TelopStyleEditor* editor = makeEditor();
    const QString preset = m_document->project().videoDesign.telop.presetID;
    int steps = 0;
    for (const char* name : { "自由位置", "太字", "縦書き", "縁取り", "二重アウトライン" }) {
        editor->switchRow(QString::fromUtf8(name))->toggle()->click();
        // The expected count is raised inside the comparison, so each click must add exactly one
        // step.
        QCOMPARE(m_undo->count(), ++steps);
    }
    // A band has to be chosen before its own controls are used; without one, rows such as the
    // vertical padding are hidden.
    editor->bandPicker()->segment(1)->click();
    QCOMPARE(m_undo->count(), ++steps);
    editor->switchRow("画面幅いっぱいの帯")->toggle()->click();
    QCOMPARE(m_undo->count(), ++steps);
    // The loop above switched the free position on, which locks the position picker. It is
    // switched off again, at the cost of one more step, so that the segment click below takes
    // effect.
    editor->switchRow("自由位置")->toggle()->click();
    ++steps;
    editor->positionPicker()->segment(0)->click();
    QCOMPARE(m_undo->count(), ++steps);
    QCOMPARE(m_document->project().videoDesign.telop.position, TelopStyle::Position::Top);

    for (const char* name : { "文字サイズ", "帯の濃さ", "帯の角丸", "余白(横)", "余白(縦)" }) {
        SliderRowView* row = editor->slider(QString::fromUtf8(name));
        // Walks each slider through its range in strides of 50, so that a step left by any of
        // these changes would show in the count.
        for (int position = 0; position <= SliderRowView::kSteps; position += 50)
            row->slider()->setValue(position);
    }
    editor->colorRow("文字色")->pick(QColor(10, 20, 30));
    editor->colorRow("帯の色")->pick(QColor(200, 100, 0));
    // The sliders and colour picks changed the document, yet the history is as long as before
    // them.
    QCOMPARE(m_undo->count(), steps);
    // No control but a preset writes presetID.
    QCOMPARE(m_document->project().videoDesign.telop.presetID, preset);
}

void TestTelopStyleEditor::sliderDragGoesBackWithTheNextUndo()
{
    TelopStyleEditor* editor = makeEditor();
    editor->switchRow("太字")->toggle()->click();
    const TelopStyle afterSwitch = m_document->project().videoDesign.telop;
    SliderRowView* size = editor->slider("文字サイズ");
    // The two ends of the slider are 0.028 and 0.09, and the lower one reads 28, as the text is
    // the scale times 1000.
    size->slider()->setValue(0);
    QCOMPARE(m_document->project().videoDesign.telop.fontScale, 0.028);
    QCOMPARE(size->valueText(), QStringLiteral("28"));
    size->slider()->setValue(SliderRowView::kSteps);
    QCOMPARE(m_document->project().videoDesign.telop.fontScale, 0.09);
    QCOMPARE(m_undo->count(), 1);
    // The only step is the one of the bold switch. Undoing it also takes the size back to its
    // default, because the step restores the style as it was before the switch.
    m_undo->undo();
    QCOMPARE(m_document->project().videoDesign.telop.fontScale, TelopStyle().fontScale);
    QCOMPARE(m_document->project().videoDesign.telop.bold, !afterSwitch.bold);
}

void TestTelopStyleEditor::colourPickWritesUpperCaseHex()
{
    setStyle(*m_document, [](TelopStyle& s) { s.strokeColorHex = QStringLiteral("nonsense"); });
    TelopStyleEditor* editor = makeEditor();
    // A stored text that is no colour is shown as white, but showing it does not rewrite the
    // document; only a pick does.
    QCOMPARE(editor->colorRow("縁取りの色")->shownColor(), QColor(Qt::white));
    QCOMPARE(m_document->project().videoDesign.telop.strokeColorHex, QStringLiteral("nonsense"));
    editor->colorRow("縁取りの色")->pick(QColor(0xab, 0x0c, 0xff));
    // Each channel takes two upper-case digits, so 0x0c becomes 0C and keeps its leading zero.
    QCOMPARE(m_document->project().videoDesign.telop.strokeColorHex, QStringLiteral("#AB0CFF"));
    QCOMPARE(m_undo->count(), 0);
}

void TestTelopStyleEditor::animationRowsComeAndGo()
{
    TelopStyleEditor* editor = makeEditor();
    TelopAnimationSection* section = editor->animationSection();
    QVERIFY(!shown(section->charStaggerRow(), editor));
    QVERIFY(!shown(section->bandRevealGroup(), editor)); // no band, no image

    section->textRevealPicker()->setCurrentIndex(2);
    // QComboBox emits activated only for a choice by the user, not for setCurrentIndex, so the
    // signal is sent by hand. The later choices send the signal alone.
    Q_EMIT section->textRevealPicker()->activated(2); // "1文字ずつ"
    QCOMPARE(m_document->project().videoDesign.telop.textReveal, TextReveal::Typewriter);
    QVERIFY(shown(section->charStaggerRow(), editor));
    setStyle(*m_document, [](TelopStyle& s) { s.charStagger = 0.005; });
    // The delay is stored in seconds and shown in milliseconds: 0.005 reads 5ms.
    QCOMPARE(section->charStaggerRow()->valueText(), QStringLiteral("5ms"));
    Q_EMIT section->textRevealPicker()->activated(1); // "フェード"
    QVERIFY(!shown(section->charStaggerRow(), editor));
    // Hiding the row leaves its value in the style.
    QCOMPARE(m_document->project().videoDesign.telop.charStagger, 0.005);

    Q_EMIT section->textRevealPicker()->activated(0);
    setStyle(*m_document, [](TelopStyle& s) { s.bandImageName = QStringLiteral("b.png"); });
    QVERIFY(shown(section->bandRevealGroup(), editor)); // band none, image set
    setStyle(*m_document, [](TelopStyle& s) {
        s.bandImageName.reset();
        s.band = TelopStyle::Band::Solid;
    });
    QVERIFY(shown(section->bandRevealGroup(), editor));
    // The lead between band and text matters only if something moves. Here neither the text nor
    // the band has a reveal, so the row stays hidden although there is a band.
    QVERIFY(!shown(section->bandLeadRow(), editor));
    Q_EMIT section->bandRevealPicker()->activated(1); // "ワイプ"
    QVERIFY(shown(section->bandLeadRow(), editor));
    // A lead of zero has its own word instead of a number.
    QCOMPARE(section->bandLeadRow()->valueText(), QStringLiteral("同時"));
    Q_EMIT section->bandRevealPicker()->activated(0);
    QVERIFY(!shown(section->bandLeadRow(), editor));
    section->wiggleRow()->toggle()->click(); // the float makes it animate
    QVERIFY(shown(section->bandLeadRow(), editor));
    // Three choices of text reveal, two of band reveal and the wiggle switch make six; the
    // setStyle calls add none.
    QCOMPARE(m_undo->count(), 6);
    // Dragging the lead slider leaves no step.
    section->bandLeadRow()->slider()->setValue(SliderRowView::kSteps);
    QCOMPARE(section->bandLeadRow()->valueText(), QStringLiteral("帯+500"));
    // This row is hidden at the moment, but its slider still works and leaves no step either.
    section->charStaggerRow()->slider()->setValue(10);
    QCOMPARE(m_undo->count(), 6);
}

void TestTelopStyleEditor::karaokeOnlyWhereOffered()
{
    TelopStyleEditor* editor = makeEditor();
    TelopAnimationSection* section = editor->animationSection();
    QVERIFY(shown(section->karaokeRow(), editor));
    QVERIFY(!shown(section->highlightRow(), editor));
    section->karaokeRow()->toggle()->click();
    QVERIFY(shown(section->highlightRow(), editor));
    QVERIFY(shown(section->karaokeNote(), editor));
    // The colour goes to the document without a step, so the count stays at the one from the
    // switch.
    section->highlightRow()->pick(QColor(1, 2, 3));
    QCOMPARE(m_undo->count(), 1);
    section->karaokeRow()->toggle()->click();
    QVERIFY(!shown(section->highlightRow(), editor));
    // Switching karaoke off hides the colour row but keeps the picked colour.
    QCOMPARE(m_document->project().videoDesign.telop.karaokeColorHex, QStringLiteral("#010203"));
}

void TestTelopStyleEditor::chapterEditorNeverWritesCaptionStyle()
{
    // Karaoke is switched on in the chapter style to show that the flag given to the editor, and
    // not the stored value, decides whether its row exists.
    m_document->updateProject(nullptr, [](PodProject& p) {
        p.videoDesign.topicTitle.style.karaoke = true;
        p.videoDesign.topicTitle.style.band = TelopStyle::Band::Solid;
    });
    const TelopStyle caption = m_document->project().videoDesign.telop;
    TelopStyleEditor* editor = makeEditor(chapterTitles, false);
    TelopAnimationSection* section = editor->animationSection();
    // The rows are not built at all here, so the accessors return null; with karaoke offered they
    // would be hidden or shown instead.
    QVERIFY(!section->karaokeRow());
    QVERIFY(!section->karaokeDivider());
    QVERIFY(shown(section->wiggleRow(), editor));

    // findChildren also returns hidden rows, so controls a user could not reach at the moment are
    // worked too. The caption style must not change through any of them.
    for (SwitchRowView* row : editor->findChildren<SwitchRowView*>())
        row->toggle()->click();
    for (SliderRowView* row : editor->findChildren<SliderRowView*>())
        row->slider()->setValue(SliderRowView::kSteps / 3);
    for (ColorRowView* row : editor->findChildren<ColorRowView*>())
        row->pick(QColor(9, 9, 9));
    editor->positionPicker()->segment(1)->click();
    editor->bandPicker()->segment(2)->click();
    Q_EMIT section->textRevealPicker()->activated(5);
    // Compares the whole style with the copy taken before the editor was built, so a stray write
    // to any compared field is caught.
    QCOMPARE(m_document->project().videoDesign.telop, caption);
    QVERIFY(m_document->project().videoDesign.topicTitle.style.textReveal == TextReveal::Wave);
}

void TestTelopStyleEditor::unsavedBandImageShowsAlert()
{
    setStyle(*m_document, [](TelopStyle& s) { s.band = TelopStyle::Band::Solid; });
    TelopStyleEditor* editor = makeEditor();
    QApplication::setPalette(OrvantaThemeRoot::paletteFor(AppTheme::green()));
    m_window->show();
    QTemporaryDir dir;
    QImage(4, 4, QImage::Format_RGB32).save(dir.filePath("band.png"));
    // Stands in for the file dialog, which would otherwise wait for a user. The lambda refers to
    // dir, so dir must live until the click is done.
    editor->setChooseImageFile([&](QWidget*) { return dir.filePath("band.png"); });
    editor->chooseBandImageButton()->click();
    // No package path was given to makeEditor, so there is no folder to copy the image into, and
    // the import stops with a message.
    QCOMPARE(editor->bandImportError(),
        std::optional<QString>(QStringLiteral("先にプロジェクトを保存してください")));
    AlertDialog* alert = editor->bandImportAlert();
    QVERIFY(alert);
    QCOMPARE(alert->windowTitle(), QStringLiteral("素材帯の取り込み"));
    bool messageShown = false;
    // The message is looked for in all labels of the alert, so the test does not depend on how the
    // dialog is laid out.
    for (QLabel* label : alert->findChildren<QLabel*>())
        messageShown
            = messageShown || label->text() == QStringLiteral("先にプロジェクトを保存してください");
    QVERIFY(messageShown);
    // A picture of the alert is saved only if the variable names a folder; a normal run skips this
    // and its short wait.
    if (const QString shots = qEnvironmentVariable("QUILTRA_SCREENSHOT_DIR"); !shots.isEmpty()) {
        QTest::qWait(50);
        alert->grab().save(shots + "/band-image-unsaved-alert.png");
    }
    QCOMPARE(alert->buttons().size(), 1);
    QCOMPARE(alert->buttons().first()->text(), QStringLiteral("OK"));
    alert->buttons().first()->click();
    // The error may be cleared only after the click has returned, when the alert has finished
    // closing, so the check is retried.
    QTRY_VERIFY(!editor->bandImportError());
    QVERIFY(shown(editor->chooseBandImageButton(), editor));
    // The refused import leaves neither an undo step nor an image name.
    QCOMPARE(m_undo->count(), 0);
    QCOMPARE(m_document->project().videoDesign.telop.bandImageName, std::nullopt);
}

void TestTelopStyleEditor::bandImageChosenAndRemoved()
{
    QTemporaryDir dir;
    const QString package = dir.filePath("Show.quiltra");
    // The package must exist on disk before the import, which puts the image into its Design
    // folder.
    m_document->save(package);
    setStyle(*m_document, [](TelopStyle& s) { s.band = TelopStyle::Band::Solid; });
    TelopStyleEditor* editor = makeEditor(captions, true, package);
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::green);
    image.save(dir.filePath("Green.PNG"));
    editor->setChooseImageFile([&](QWidget*) { return dir.filePath("Green.PNG"); });
    editor->chooseBandImageButton()->click();
    // A copy of the name, needed below after the style no longer holds it.
    const auto name = m_document->project().videoDesign.telop.bandImageName;
    // The file gets a new name in the package; only the kind is taken over, in lower case, so
    // Green.PNG ends in .png.
    QVERIFY(name && name->startsWith("band-") && name->endsWith(".png"));
    QVERIFY(shown(editor->removeBandImageButton(), editor));
    QCOMPARE(m_undo->count(), 1);
    editor->removeBandImageButton()->click();
    QCOMPARE(m_document->project().videoDesign.telop.bandImageName, std::nullopt);
    QCOMPARE(m_undo->count(), 2);
    // Removing the image takes its file out of the package as well, not only its name out of the
    // style.
    QVERIFY(!QFileInfo::exists(package + "/Design/" + *name));
    m_undo->undo();
    // Undo has to bring the file back along with the name, or the style would point to a missing
    // image.
    QVERIFY(QFileInfo::exists(package + "/Design/" + *name));
    // A cancelled chooser does nothing.
    editor->setChooseImageFile([](QWidget*) { return QString(); });
    // The undo restored the image name, so it is cleared before the cancelled choice is tried. An
    // empty path from the chooser means cancelled: no change and no error.
    setStyle(*m_document, [](TelopStyle& s) { s.bandImageName.reset(); });
    editor->chooseBandImageButton()->click();
    QCOMPARE(m_document->project().videoDesign.telop.bandImageName, std::nullopt);
    QVERIFY(!editor->bandImportError());
}

void TestTelopStyleEditor::unreadableBandImageKeepsTheBand()
{
    QTemporaryDir dir;
    const QString package = dir.filePath("Show.quiltra");
    m_document->save(package);
    setStyle(*m_document, [](TelopStyle& s) { s.band = TelopStyle::Band::Solid; });
    TelopStyleEditor* editor = makeEditor(captions, true, package);
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::green);
    image.save(dir.filePath("green.png"));
    // The import is called directly with a path, without the button and the chooser.
    editor->importBandImage(dir.filePath("green.png"));
    const auto band = m_document->project().videoDesign.telop.bandImageName;
    QVERIFY(band);
    QFile notes(dir.filePath("notes.png"));
    QVERIFY(notes.open(QIODevice::WriteOnly));
    // The name ends in .png but the content is plain text, so the import can fail only on reading
    // the content.
    notes.write("not a picture\n");
    notes.close();
    editor->setChooseImageFile([&](QWidget*) { return dir.filePath("notes.png"); });
    editor->chooseBandImageButton()->click();
    QCOMPARE(editor->bandImportError(),
        std::optional<QString>(QStringLiteral("画像を読み込めませんでした。")));
    QCOMPARE(m_document->project().videoDesign.telop.bandImageName, band);
    // The one step is that of the first, successful import.
    QCOMPARE(m_undo->count(), 1);
    // The earlier file must be intact too. PNG keeps colours exactly, so the pixel can be compared
    // without a tolerance.
    QVERIFY(QImage(package + "/Design/" + *band).pixelColor(0, 0) == QColor(Qt::green));
}

void TestTelopStyleEditor::anotherThemeRestylesTheEditor_data()
{
    // Both rows start from the green theme in the test, so each one is a real change.
    QTest::addColumn<ThemeID>("theme");
    QTest::newRow("candy") << ThemeID::candy;
    QTest::newRow("zorvai") << ThemeID::zorvai;
}

// The user picks another theme while the editor is open: its texts, sliders and
// symbols take the new theme's colours at once.
void TestTelopStyleEditor::anotherThemeRestylesTheEditor()
{
    QFETCH(ThemeID, theme);
    QTemporaryDir dir;
    // The theme choice is stored in a temporary file and does not touch the user's own settings.
    Defaults defaults(dir.filePath("defaults.json"));
    ThemeManager themes(defaults);
    themes.setThemeID(ThemeID::green);
    // Brings up rows that are hidden by default, along with the symbol of an image in use, so that
    // they are checked as well.
    setStyle(*m_document, [](TelopStyle& s) {
        s.band = TelopStyle::Band::Solid;
        s.bandImageName = QStringLiteral("band-1.png");
        s.karaoke = true;
        s.textReveal = TextReveal::Typewriter;
    });
    TelopStyleEditor* editor = makeEditor();
    // Owned by the window. It links the theme manager to the widgets in the window, so it must
    // exist before the theme changes.
    new OrvantaThemeRoot(m_window.get(), themes);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));

    themes.setThemeID(theme);
    const AppTheme picked = AppTheme::forID(theme);
    for (QLabel* label : editor->findChildren<QLabel*>()) {
        // Labels without text, such as those that hold a symbol, have no text colour to check.
        if (label->text().isEmpty())
            continue;
        QVERIFY2(label->palette().color(label->foregroundRole()).rgb() == picked.ink.rgb(),
            qPrintable(label->text()));
    }
    for (SliderRowView* row : editor->findChildren<SliderRowView*>())
        QCOMPARE(row->slider()->palette().color(QPalette::Highlight), picked.accentLight);
    const QLabel* inUse = editor->bandImageRow()->findChild<QLabel*>("bandInUseIcon");
    // The symbols are pictures, so their colour is looked for in the pixels; a palette check would
    // not notice an old picture.
    QVERIFY(drawsIn(inUse->pixmap().toImage(), picked.accentBright));
    QVERIFY(drawsIn(editor->chooseBandImageButton()->icon().pixmap(14).toImage(), picked.ink));
    themes.setThemeID(ThemeID::green);
}

// A title wider than the row's 66-pixel label wraps onto a second line whole, a value
// text shows whole, and the rows around them keep their height.
void TestTelopStyleEditor::longSliderTitlesWrapInsteadOfBeingCut()
{
    // Makes the delay and lead rows visible, with the lead at a negative value so that its text is
    // long.
    setStyle(*m_document, [](TelopStyle& s) {
        s.band = TelopStyle::Band::Solid;
        s.textReveal = TextReveal::Typewriter;
        s.bandLeadDelay = -0.5;
    });
    TelopStyleEditor* editor = makeEditor();
    // Replaces the generous height set by makeEditor with the size the layout asks for, so a row
    // that is too low cannot hide behind spare room.
    editor->adjustSize();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    for (QComboBox* picker : editor->findChildren<QComboBox*>())
        QVERIFY(picker->height() >= picker->minimumSizeHint().height());
    for (SliderRowView* row : editor->findChildren<SliderRowView*>()) {
        // Hidden rows are not laid out, so their sizes say nothing.
        if (!row->isVisibleTo(editor))
            continue;
        for (QLabel* label : row->findChildren<QLabel*>()) {
            const int oneLine = label->fontMetrics().horizontalAdvance(label->text());
            // A label passes if it may wrap or if its text fits on one line. The check after it
            // makes sure that the wrapped text also has the height it needs.
            QVERIFY2(label->wordWrap() || oneLine <= label->width(), qPrintable(label->text()));
            QVERIFY2(label->height() >= label->heightForWidth(label->width()),
                qPrintable(label->text()));
        }
    }
}

// A user scrolls the settings panel with the wheel while the pointer crosses a
// slider and a menu: no caption setting changes.
void TestTelopStyleEditor::wheelScrollsThePanelAndChangesNoControl()
{
    setStyle(*m_document, [](TelopStyle& s) { s.band = TelopStyle::Band::Solid; });
    TelopStyleEditor* editor = makeEditor();
    auto* panel = new QScrollArea(m_window.get());
    panel->resize(340, 300);
    // setWidget moves the editor from the window into the scroll area, which owns it from then on.
    panel->setWidget(editor);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    const TelopStyle before = m_document->project().videoDesign.telop;
    // Two sliders and two menus, the kinds of control that by default take the wheel for
    // themselves.
    QList<QWidget*> crossed { editor->slider(QStringLiteral("文字サイズ"))->slider(),
        editor->slider(QStringLiteral("帯の濃さ"))->slider(),
        editor->animationSection()->textRevealPicker(),
        editor->animationSection()->bandRevealPicker() };
    for (QWidget* control : crossed) {
        // One notch is 120. Down, up and down again ends one notch away from the start, so a
        // control that reacted would not end up back at its old value unnoticed.
        for (const int delta : { -120, 120, -120 }) {
            const QPointF at = QRectF(control->rect()).center();
            QWheelEvent wheel(at, control->mapToGlobal(at), QPoint(), QPoint(0, delta),
                Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(control, &wheel);
            // Left to the widgets around it: the system hands it on to the panel.
            QVERIFY2(!wheel.isAccepted(), qPrintable(control->accessibleName()));
        }
    }
    QCOMPARE(m_document->project().videoDesign.telop, before);
    QCOMPARE(m_undo->count(), 0);
}

QUILTRA_TEST_MAIN(TestTelopStyleEditor)
#include "tst_TelopStyleEditor.moc"
