// The compression dialog through its real widgets: the template, the keys,
// the six-way run and its results.
#include <QCloseEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QWindow>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <thread>

#include "compress_dlg.h"
#include "qfw/application.h"
#include "resource.h"
#include "sqz_resources.h"
#include "test_support.h"

namespace {

using demo_test::Control;
using demo_test::DemoTest;
using demo_test::WhenModal;

// The fields a run fills and Clear empties. The file name is left out because it is the run's
// input and has to survive both.
const int kResultFields[] = {IDC_ASCII_1K,  IDC_ASCII_2K,  IDC_ASCII_4K,  IDC_BINARY_1K,
                             IDC_BINARY_2K, IDC_BINARY_4K, IDC_CRC32,     IDC_ORIGINAL_SIZE};
// The buttons that must be disabled while a run is going on. Help is among them although it is
// hidden, so checks that rely on painting have to skip it.
const int kRunButtons[] = {IDC_COMPRESS, IDC_CLEAR, IDC_HELP_BUTTON, IDC_BROWSE, IDCANCEL};

// Gives each test an open, active dialog that is not modal, so the test body can send input and
// look at the widgets in turn. dlg_ owns the dialog; widget_ just points at its Qt widget and is
// valid as long as that dialog lives.
class CompressDialog : public DemoTest {
protected:
    // The order matters: the application must exist before a widget is made. If an ASSERT in
    // OpenDialog fails here, gtest skips the test body.
    void SetUp() override {
        DemoTest::SetUp();
        StartApp();
        OpenDialog();
    }
    void OpenDialog() {
        // May be called again within a test: the new dialog replaces the old one, which is
        // destroyed, and widget_ is pointed at the new widget below. Pointers to the old dialog's
        // controls must not be kept across the call.
        dlg_ = std::make_unique<CCompressDlg>();
        ASSERT_TRUE(dlg_->Create());
        widget_ = qfw::QtWidget(*dlg_);
        // Qt calls a dialog active as soon as its owner is; wait for the
        // real activation, which gives the focus.
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == widget_; }));
    }
    void TearDown() override {
        // The dialog goes before the base class takes down what it runs on.
        dlg_.reset();
        DemoTest::TearDown();
    }

    // The lookups go through dlg_ on each call, so they keep working after OpenDialog has replaced
    // the dialog.
    QLineEdit *Field(int id) { return Control<QLineEdit>(*dlg_, id); }
    QPushButton *Button(int id) { return Control<QPushButton>(*dlg_, id); }
    QListWidget *Messages() { return Control<QListWidget>(*dlg_, IDC_MESSAGES); }
    // The message texts from top to bottom, as plain strings, so that a test can compare the whole
    // list at once.
    std::vector<std::string> MessageLines() {
        std::vector<std::string> lines;
        for (int i = 0; i < Messages()->count(); ++i)
            lines.push_back(Messages()->item(i)->text().toStdString());
        return lines;
    }
    // Enters the name through mouse and key events, as a user would. Selecting the old text first
    // makes the typed name replace it instead of being added to it.
    void TypeFileName(const std::string &name) {
        QTest::mouseClick(Field(IDC_FILENAME), Qt::LeftButton);
        Field(IDC_FILENAME)->selectAll();
        QTest::keyClicks(Field(IDC_FILENAME), QString::fromStdString(name));
    }
    void Click(int id) { QTest::mouseClick(Button(id), Qt::LeftButton); }
    // Gives 0 for no widget and for a widget without the property, so a check on a missing focus
    // widget fails with a number to read instead of crashing.
    int IdOf(const QWidget *w) { return w != nullptr ? w->property("qfw_id").toInt() : 0; }

    std::unique_ptr<CCompressDlg> dlg_;
    QWidget *widget_ = nullptr;
};

// --------------------------------------------------------------- template

TEST_F(CompressDialog, CaptionFontAndSizeFromTheTemplate) {
    EXPECT_EQ(dlg_->GetTemplateId(), 102);
    EXPECT_EQ(widget_->windowTitle(), QString::fromUtf8("Quillpack ® for Windows "));
    // QFont holds what was asked for, while QFontInfo tells what the system really uses. The
    // family is therefore checked through QFontInfo, against the named font where it is installed
    // and against the system's sans-serif elsewhere.
    const QFont font = widget_->font();
    EXPECT_EQ(font.pointSize(), 8);
    if (QFontDatabase::hasFamily(QStringLiteral("MS Sans Serif"))) {
        EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("MS Sans Serif"));
    } else {
        QFont sans(QStringLiteral("Sans Serif"));
        sans.setStyleHint(QFont::SansSerif);
        EXPECT_EQ(QFontInfo(font).family(), QFontInfo(sans).family()) << "the system's sans-serif";
    }

    // The client area is the template's 243 x 226 units, fixed.
    const qfw::PixelRect client = qfw::DialogUnitsToPixels(0, 0, 243, 226, dlg_->GetBaseUnits());
    EXPECT_EQ(widget_->size(), QSize(client.cx, client.cy));
    // Equal minimum and maximum sizes are what stops the user from resizing the window.
    EXPECT_EQ(widget_->minimumSize(), widget_->maximumSize()) << "a fixed frame";
}

TEST_F(CompressDialog, ControlsFollowTheTemplate) {
    const qfw::DialogTemplate *t = SqzResources().FindDialog(IDD_COMPRESS);
    ASSERT_NE(t, nullptr);
    // Direct children only, since a list box has children of its own, such as its viewport, which
    // would upset the count. Qt returns children in the order they were added, so index i here can
    // be matched with template item i.
    const QList<QWidget *> controls = widget_->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    // Has to be fatal, because the loop below indexes the controls by the template's count.
    ASSERT_EQ(controls.size(), static_cast<qsizetype>(t->items.size()));
    const qfw::BaseUnits base = dlg_->GetBaseUnits();
    // A focused push button stands in for the default one; none is focused.
    Field(IDC_FILENAME)->setFocus();
    for (size_t i = 0; i < t->items.size(); ++i) {
        const qfw::DialogItem &item = t->items[i];
        QWidget *w = controls[static_cast<qsizetype>(i)];
        SCOPED_TRACE(testing::Message() << "control " << i + 1 << " \"" << item.text << "\"");
        EXPECT_EQ(IdOf(w), item.id) << "template order";
        // Positions are computed from the template with the dialog's own base units, so the check
        // does not depend on the font found on the system.
        const qfw::PixelRect r = qfw::DialogUnitsToPixels(item.x, item.y, item.cx, item.cy, base);
        EXPECT_EQ(w->geometry(), QRect(r.x, r.y, r.cx, r.cy));
        QString text = item.text.c_str();
        switch (item.kind) {
        case qfw::ControlKind::kPushButton:
            ASSERT_NE(qobject_cast<QPushButton *>(w), nullptr);
            EXPECT_EQ(qobject_cast<QPushButton *>(w)->text(), text);
            EXPECT_EQ(qobject_cast<QPushButton *>(w)->isDefault(), (item.style & qfw::kDefPushButton) != 0);
            break;
        case qfw::ControlKind::kListBox: {
            auto *list = qobject_cast<QListWidget *>(w);
            ASSERT_NE(list, nullptr);
            // Messages have to stay in the order in which they were added, so sorting must be off.
            EXPECT_FALSE(list->isSortingEnabled());
            EXPECT_EQ(list->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
            EXPECT_NE(list->frameShape(), QFrame::NoFrame);
            EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
            break;
        }
        case qfw::ControlKind::kEdit: {
            auto *edit = qobject_cast<QLineEdit *>(w);
            ASSERT_NE(edit, nullptr);
            EXPECT_EQ(edit->isReadOnly(), (item.style & qfw::kReadOnly) != 0);
            EXPECT_TRUE(edit->hasFrame());
            if (item.id == IDC_ORIGINAL_SIZE)
                text = QStringLiteral("?");  // OnInitDialog's
            EXPECT_EQ(edit->text(), text);
            break;
        }
        case qfw::ControlKind::kStatic:
            ASSERT_NE(qobject_cast<QLabel *>(w), nullptr);
            EXPECT_TRUE(qobject_cast<QLabel *>(w)->alignment() & Qt::AlignLeft);
            EXPECT_EQ(w->focusPolicy(), Qt::NoFocus);
            EXPECT_EQ(qobject_cast<QLabel *>(w)->text(), text);
            break;
        case qfw::ControlKind::kIcon:
            ADD_FAILURE() << "no icon in this dialog";
            break;
        }
        // isHidden tells whether the control itself was hidden. isVisible would also depend on
        // whether its parents are on screen.
        EXPECT_EQ(w->isHidden(), (item.style & qfw::kHidden) != 0);
        EXPECT_EQ(w->isEnabled(), (item.style & qfw::kDisabled) == 0);
    }
    // The one hidden control is the Help button, disabled too.
    EXPECT_TRUE(Button(IDC_HELP_BUTTON)->isHidden());
    EXPECT_FALSE(Button(IDC_HELP_BUTTON)->isEnabled());

    // Browse is the template's default button: Enter presses it wherever
    // the focus is not on another push button.
    EXPECT_TRUE(Button(IDC_BROWSE)->isDefault());
    EXPECT_FALSE(Button(IDC_COMPRESS)->isDefault());
}

TEST_F(CompressDialog, FocusStartsOnTheFirstTabStopAndTabFollowsTheTemplate) {
    // Exit has the focus when the dialog opens.
    EXPECT_EQ(IdOf(QApplication::focusWidget()), IDCANCEL);
    // The fourteen stops after Exit, ending on Exit again to prove that the ring closes. Read-only
    // fields are stops too. Help is missing because a hidden, disabled button takes no focus.
    const int order[] = {IDC_MESSAGES,  IDC_COMPRESS,  IDC_FILENAME,  IDC_ASCII_1K, IDC_ASCII_2K,
                         IDC_ASCII_4K,  IDC_BINARY_1K, IDC_BINARY_2K, IDC_BINARY_4K, IDC_CLEAR,
                         IDC_CRC32,     IDC_ORIGINAL_SIZE, IDC_BROWSE, IDCANCEL};
    for (int id : order) {
        // The key goes to whichever control has the focus now, so each step starts from the result
        // of the one before. After one wrong stop the later ones are likely to fail as well.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(IdOf(QApplication::focusWidget()), id);
    }
    // One step back from Exit has to land on Browse, the last stop before it in the list above.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(IdOf(QApplication::focusWidget()), IDC_BROWSE);
}

TEST_F(CompressDialog, InitDialogShowsQuestionMarkAsOriginalSize) {
    // The original size alone starts with a question mark; the other seven result fields start
    // empty.
    for (int id : kResultFields)
        EXPECT_EQ(Field(id)->text(), id == IDC_ORIGINAL_SIZE ? QStringLiteral("?") : QString()) << id;
    EXPECT_EQ(Field(IDC_FILENAME)->text(), QString());
    EXPECT_EQ(Messages()->count(), 0);
    EXPECT_TRUE(Button(IDC_BROWSE)->isEnabled());
}

TEST_F(CompressDialog, DialogColours) {
    const QColor grey(192, 192, 192);
    EXPECT_EQ(widget_->palette().color(QPalette::Window), grey);
    EXPECT_EQ(widget_->palette().color(QPalette::WindowText), QColor(Qt::black));
    EXPECT_EQ(Field(IDC_CRC32)->palette().color(QPalette::Base), grey) << "read-only field";
    // The editable field must differ from the dialog's grey, so that the user can tell it from the
    // read-only ones.
    EXPECT_NE(Field(IDC_FILENAME)->palette().color(QPalette::Base), grey) << "editable field";
}

// ------------------------------------------------------------------ keys

TEST_F(CompressDialog, AddMessageSelectsTheLastLine) {
    for (int i = 1; i <= 40; ++i) {
        dlg_->AddMessage("line " + std::to_string(i));
        EXPECT_EQ(Messages()->currentRow(), i - 1);
    }
    // Fatal, because the checks below use item 39, which is null in a shorter list.
    ASSERT_EQ(Messages()->count(), 40);
    EXPECT_EQ(Messages()->selectedItems().size(), 1);
    EXPECT_TRUE(Messages()->item(39)->isSelected());
    EXPECT_EQ(Messages()->item(39)->text(), QStringLiteral("line 40"));
    // Waits, because the list may do its layout and scrolling in a later turn of the event loop.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return Messages()->viewport()->rect().contains(
            Messages()->visualItemRect(Messages()->item(39)));
    })) << "scrolled into view";
}

TEST_F(CompressDialog, EnterInTheFileNamePressesBrowseNotCompress) {
    // The answer has to be queued before the key is pressed, since the file dialog is asked while
    // the key is being handled.
    file_dialog_.answers.push_back("/chosen/folder/data.bin");
    TypeFileName("typed");
    // Return presses the default button, which is Browse. One request, no messages and the
    // question mark still in place together show that Compress was not pressed.
    QTest::keyClick(Field(IDC_FILENAME), Qt::Key_Return);
    ASSERT_EQ(file_dialog_.requests.size(), 1u);
    EXPECT_EQ(Messages()->count(), 0) << "no run";
    EXPECT_EQ(Field(IDC_ORIGINAL_SIZE)->text(), QStringLiteral("?"));
    EXPECT_EQ(Field(IDC_FILENAME)->text(), QStringLiteral("/chosen/folder/data.bin"));
    // The chosen path has to reach both the field and the dialog's own path name.
    EXPECT_EQ(dlg_->GetPathName(), "/chosen/folder/data.bin");
}

TEST_F(CompressDialog, BrowseAsksForAnyFileAndCancelChangesNothing) {
    TypeFileName("typed");
    // No answer is queued, so this request ends as a cancel.
    Click(IDC_BROWSE);
    ASSERT_EQ(file_dialog_.requests.size(), 1u);
    const qfw::OpenFileRequest &request = file_dialog_.requests[0];
    EXPECT_EQ(request.filters, (std::vector<qfw::FileFilter>{{"All Files (*.*)", {"*"}}}));
    EXPECT_TRUE(request.filters[0].Matches("README")) << "names without a dot";
    EXPECT_EQ(request.initial_name, "") << "no \"*.*\" that would hide them";
    EXPECT_EQ(request.default_extension, "");
    EXPECT_TRUE(request.flags & qfw::kOfnHideReadOnly);
    EXPECT_TRUE(request.flags & qfw::kOfnOverwritePrompt);
    EXPECT_EQ(Field(IDC_FILENAME)->text(), QStringLiteral("typed"));
    // Typing alone does not set the path name: the field reads "typed" while the path name is
    // still empty.
    EXPECT_EQ(dlg_->GetPathName(), "");
}

// Each way of closing is tried twice: with Exit disabled, when it must do nothing, and with Exit
// enabled, when it must close the dialog with IDCANCEL. The lambdas capture this and so read
// widget_ when they are called, which gives them the dialog opened for their own row.
TEST_F(CompressDialog, EscapeCloseBoxAndExitCancel) {
    const struct {
        const char *how;
        std::function<void()> act;
    } rows[] = {
        {"Escape", [this] { QTest::keyClick(widget_, Qt::Key_Escape); }},
        {"close box", [this] { widget_->close(); }},
        {"Exit", [this] { Click(IDCANCEL); }},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.how);
        // A fresh dialog for each row, since the row before has closed its own.
        OpenDialog();
        // While Exit is disabled, as during a run, nothing closes it.
        Button(IDCANCEL)->setEnabled(false);
        // Exit's own row skips this half, as its button is the one that was just disabled.
        if (std::string(row.how) != "Exit") {
            row.act();
            EXPECT_TRUE(widget_->isVisible());
        }
        Button(IDCANCEL)->setEnabled(true);
        row.act();
        EXPECT_FALSE(widget_->isVisible());
        // The dialog object outlives its closed window, so the result can still be read.
        EXPECT_EQ(dlg_->GetResult(), IDCANCEL);
    }
}

TEST_F(CompressDialog, RunsModallyUntilExit) {
    // Removes the fixture's dialog so that the modal one stands alone. widget_ must not be used
    // after this.
    dlg_.reset();
    CCompressDlg modal;
    QString shown;
    // Registered before DoModal, which does not return until the dialog closes. The Escape sent at
    // the end of this callback is what lets the test go on.
    WhenModal([&](QWidget *w) {
        for (QLineEdit *e : w->findChildren<QLineEdit *>())
            if (IdOf(e) == IDC_ORIGINAL_SIZE)
                shown = e->text();
        // Comes last in the callback, after the field has been read, because it ends the dialog.
        QTest::keyClick(w, Qt::Key_Escape);
    });
    EXPECT_EQ(modal.DoModal(), IDCANCEL);
    EXPECT_EQ(shown, QStringLiteral("?"));
    EXPECT_FALSE(modal.IsCreated()) << "destroyed when closed";
}

// ------------------------------------------------------------------- run

TEST_F(CompressDialog, CompressWithAnEmptyNameGivesOneMessage) {
    Click(IDC_COMPRESS);
    // The empty name leaves nothing between "file " and the full stop. A failed open gives this
    // one message, not one for each setting, and the result fields stay empty, the question mark
    // included.
    EXPECT_EQ(MessageLines(), std::vector<std::string>{"Error opening file ."});
    for (int id : kResultFields)
        EXPECT_EQ(Field(id)->text(), QString()) << id;
}

TEST_F(CompressDialog, RunOnAFixtureFillsTheResults) {
    TypeFileName(demo_test::DataFile("sample.txt"));
    Click(IDC_COMPRESS);
    // Exact sizes for a fixed input, so a change in the compressed output that alters its length
    // shows up here. The percentages below agree with 100 less the size's whole percentage: 331 of
    // 641 is 51.6, cut to 51, which gives 49, while 334 of 641 is 52.1, which gives 48.
    const struct {
        int id;
        const char *text;
    } fields[] = {
        {IDC_ASCII_1K, "331"},  {IDC_ASCII_2K, "333"},  {IDC_ASCII_4K, "334"},
        {IDC_BINARY_1K, "382"}, {IDC_BINARY_2K, "385"}, {IDC_BINARY_4K, "385"},
        {IDC_ORIGINAL_SIZE, "641"}, {IDC_CRC32, "787A288F"},
    };
    for (const auto &f : fields)
        EXPECT_EQ(Field(f.id)->text().toStdString(), f.text) << f.id;
    EXPECT_EQ(MessageLines(), (std::vector<std::string>{
                                  "Using 1024 dictionary, ASCII compression.  File Compressed 49%.",
                                  "Using 2048 dictionary, ASCII compression.  File Compressed 49%.",
                                  "Using 4096 dictionary, ASCII compression.  File Compressed 48%.",
                                  "Using 1024 dictionary, Binary compression.  File Compressed 41%.",
                                  "Using 2048 dictionary, Binary compression.  File Compressed 40%.",
                                  "Using 4096 dictionary, Binary compression.  File Compressed 40%.",
                              }));
    // The sixth message, at row 5, is left selected, as AddMessage selects each line it adds.
    EXPECT_EQ(Messages()->currentRow(), 5);
}

TEST_F(CompressDialog, RunTakesLongPathsAndLeavesTestCmpAlone) {
    std::string folder = work_dir_.path().toStdString();
    // Adds folders of 33 characters, slash included, until the path has at least 200. Many short
    // names are used because file systems limit the length of a single one.
    while (folder.size() < 200)
        folder += "/a-folder-with-a-rather-long-name";
    // Makes the missing parent folders too, which the nested path needs before the copy.
    std::filesystem::create_directories(folder);
    const std::string input = folder + "/sample.txt";
    std::filesystem::copy_file(demo_test::DataFile("sample.txt"), input);
    const std::string scratch = WriteFile("Test.cmp", "a user's file");

    TypeFileName(input);
    Click(IDC_COMPRESS);
    EXPECT_EQ(Field(IDC_ORIGINAL_SIZE)->text(), QStringLiteral("641"));
    EXPECT_EQ(Messages()->count(), 6);
    // The file must hold the same text after a full run, which shows that the run did not use this
    // name for its own output.
    EXPECT_EQ(demo_test::ReadFile(scratch), "a user's file");
}

TEST_F(CompressDialog, ClearEmptiesTheResultsAndKeepsTheName) {
    const std::string name = demo_test::DataFile("sample.txt");
    TypeFileName(name);
    Click(IDC_COMPRESS);
    // Makes sure there is something to clear; otherwise the checks below could pass without Clear
    // having done anything.
    ASSERT_EQ(Messages()->count(), 6);
    Click(IDC_CLEAR);
    EXPECT_EQ(Messages()->count(), 0);
    // After Clear the original size is empty too. The question mark belongs to a newly opened
    // dialog.
    for (int id : kResultFields)
        EXPECT_EQ(Field(id)->text(), QString()) << id;
    EXPECT_EQ(Field(IDC_FILENAME)->text().toStdString(), name);
}

TEST_F(CompressDialog, ButtonsDisabledDuringTheRunAndHelpStaysHidden) {
    std::vector<std::string> enabled_during_run;
    int results_seen = 0;
    // Starts true and can only turn false, so it would stay true if no result ever arrived. The
    // count of results below rules that out.
    bool busy_cursor = true;
    for (int id : kResultFields) {
        // textChanged is emitted from within the call that sets the text, so this code runs in the
        // middle of the run and sees the buttons and cursor as they are then. It captures the
        // test's locals by reference, so it may fire only while the test body is running.
        QObject::connect(Field(id), &QLineEdit::textChanged, Field(id), [&](const QString &text) {
            if (text.isEmpty())
                return;  // ClearResults, before the run
            ++results_seen;
            for (int button : kRunButtons)
                if (Button(button)->isEnabled())
                    enabled_during_run.push_back(Button(button)->text().toStdString());
            busy_cursor = busy_cursor && QApplication::overrideCursor() != nullptr &&
                          QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        });
    }
    TypeFileName(demo_test::DataFile("sample.txt"));
    Click(IDC_COMPRESS);
    // At least one change for each of the eight result fields.
    EXPECT_GE(results_seen, 8);
    // The message is evaluated only when the check fails, and then the list has an entry, so
    // front() is valid.
    EXPECT_TRUE(enabled_during_run.empty()) << enabled_during_run.front();
    EXPECT_TRUE(busy_cursor);
    // The wait cursor has to be taken off again, or the whole application would keep it after the
    // run.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    for (int id : {IDC_COMPRESS, IDC_CLEAR, IDC_BROWSE, IDCANCEL})
        EXPECT_TRUE(Button(id)->isEnabled()) << id;
    EXPECT_TRUE(Button(IDC_HELP_BUTTON)->isEnabled()) << "enabled by the run";
    EXPECT_FALSE(Button(IDC_HELP_BUTTON)->isVisible()) << "but still hidden";
}

// ------------------------------------------------------ during a run

// Keyboard and mouse input that reaches the dialog while a run blocks it:
// posted from inside the run, it waits in the queue until the run ends.
void PostClick(QWidget *w) {
    // The centre is given in the widget's own coordinates and then mapped to the screen, as a
    // mouse event carries both.
    const QPointF at = QRectF(w->rect()).center();
    const QPointF global = w->mapToGlobal(at);
    // postEvent takes ownership and deletes the event after delivery, so it has to be made with
    // new. Press and release are posted in this order and are delivered in it.
    QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonPress, at, global,
                                                   Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    // The release names the left button as the one that changed but reports no button as still
    // held.
    QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonRelease, at, global,
                                                   Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
}

// The text matters for letters, since an edit field inserts the event's text and not its key code.
// Keys such as Escape can leave it empty.
void PostKey(QWidget *w, Qt::Key key, const QString &text = QString()) {
    QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
    QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
}

// Outlasts the dialog's pump interval, so that the run's next chance to
// pump takes it.
void WaitOutThePumpInterval() {
    // Sleeps without running the event loop, so posted input stays in the queue until the run
    // itself pumps. The extra 5 ms keep the wait from ending right on the interval.
    std::this_thread::sleep_for(qfw::Dialog::kBusyPumpInterval + std::chrono::milliseconds(5));
}

TEST_F(CompressDialog, InputMadeDuringARunHasNoEffectAfterIt) {
    const std::string name = demo_test::DataFile("sample.txt");
    // Input that waits for the run's end, and input that a pump during the
    // run meets.
    for (const bool pumped : {false, true}) {
        SCOPED_TRACE(pumped ? "met during the run" : "met at its end");
        // Each round gets its own dialog. The connections made below use its widgets as context,
        // so they end with it and do not count in the next round.
        OpenDialog();
        int runs = 0;
        bool intact_during_run = true;
        QObject::connect(Field(IDC_ORIGINAL_SIZE), &QLineEdit::textChanged, widget_,
                         [&](const QString &text) {
                             // An empty text is the clearing before a run and is not counted, as
                             // the test stops before the increment. From the second run on, the
                             // run is counted but no input is posted, so the check of normal use
                             // below is undisturbed.
                             if (text.isEmpty() || ++runs > 1)
                                 return;
                             // A second Compress, Exit, Escape, a letter
                             // typed into the name field, the close box.
                             PostClick(Button(IDC_COMPRESS));
                             // The posted Exit click, Escape and close event could each close the
                             // dialog, and the letter would alter the name, so input that got
                             // through would show in the checks below.
                             PostClick(Button(IDCANCEL));
                             PostKey(widget_, Qt::Key_Escape);
                             PostKey(Field(IDC_FILENAME), Qt::Key_X, QStringLiteral("x"));
                             QCoreApplication::postEvent(widget_, new QCloseEvent);
                             if (pumped)
                                 WaitOutThePumpInterval();
                         });
        // The last setting's result comes after the pumps of the run, so this looks at the window
        // and the name while the run is still going on.
        QObject::connect(Field(IDC_BINARY_4K), &QLineEdit::textChanged, widget_,
                         [&](const QString &text) {
                             if (!text.isEmpty())
                                 intact_during_run = intact_during_run && widget_->isVisible() &&
                                                     Field(IDC_FILENAME)->text().toStdString() == name;
                         });
        TypeFileName(name);
        Click(IDC_COMPRESS);
        // Click returns after the whole run, which takes place inside the button's handler. A
        // count of 1 confirms that the input was really posted.
        ASSERT_EQ(runs, 1);
        // Gives input still in the queue time to arrive. Without this wait the checks below could
        // pass before it had any chance to act.
        QTest::qWait(50);  // the message loop runs again

        EXPECT_TRUE(intact_during_run);
        EXPECT_EQ(runs, 1) << "a second run";
        EXPECT_TRUE(widget_->isVisible()) << "the dialog was closed";
        EXPECT_EQ(Messages()->count(), 6) << "the results are gone";
        EXPECT_EQ(Field(IDC_FILENAME)->text().toStdString(), name);

        // Input after the run works as before.
        Click(IDC_COMPRESS);
        // The same button starts a second run now, so the earlier input was dropped without
        // leaving the dialog deaf to new input.
        EXPECT_EQ(runs, 2);
        Click(IDCANCEL);
        EXPECT_FALSE(widget_->isVisible());
    }
}

TEST_F(CompressDialog, EscapeAndTheCloseBoxCannotEndABusyDialog) {
    // Puts the dialog in the busy state without a run, so that both ways of closing can be tried
    // directly and not through the queue.
    dlg_->BeginBusy();
    QTest::keyClick(widget_, Qt::Key_Escape);
    // close() returns false when the widget refuses the close event.
    EXPECT_FALSE(widget_->close()) << "the close box";
    EXPECT_TRUE(widget_->isVisible());
    // Ends the busy state begun above; the same call to close() must then succeed.
    dlg_->EndBusy();
    EXPECT_TRUE(widget_->close());
    EXPECT_EQ(dlg_->GetResult(), IDCANCEL);
}

// What each watched widget showed when it was last painted.
class PaintLog : public QObject {
public:
    // One widget's state at its latest paint, with the number of paints so far. The defaults stand
    // for a widget that has not been painted.
    struct Shown {
        int paints = 0;
        QString text;   // of an edit field
        int lines = 0;  // of a list, through its viewport
        bool enabled = true;
    };

    // Installs this object as an event filter, so it sees the widget's events before the widget
    // does.
    void Watch(QWidget *w) { w->installEventFilter(this); }
    // An unknown widget gets a new entry with no paints and an empty text. Callers that look for
    // an empty field must therefore check paints as well, or a field that was never painted would
    // pass.
    const Shown &Of(QWidget *w) { return shown_[w]; }
    // Forgets what was recorded but leaves the filters installed, so watching goes on from zero.
    void Clear() { shown_.clear(); }

protected:
    // Records the state the widget is about to draw, then returns false so that the paint still
    // reaches it. Changes made after the last paint do not show here, which is how a test tells
    // what is on screen from what is merely set.
    bool eventFilter(QObject *object, QEvent *event) override {
        if (event->type() == QEvent::Paint) {
            // Holds because Watch accepts nothing but widgets.
            auto *w = static_cast<QWidget *>(object);
            Shown &s = shown_[w];
            ++s.paints;
            s.enabled = w->isEnabled();
            if (auto *edit = qobject_cast<QLineEdit *>(w))
                s.text = edit->text();
            // A list draws through its viewport, so the painted widget is the viewport and the
            // list is its parent. For fields and buttons placed directly in the dialog the parent
            // is no list and the cast gives null.
            if (auto *list = qobject_cast<QListWidget *>(w->parentWidget()))
                s.lines = list->count();
        }
        return false;
    }

private:
    std::map<QWidget *, Shown> shown_;
};

TEST_F(CompressDialog, RunShowsEachStepAsItHappens) {
    PaintLog log;
    for (int id : kResultFields)
        log.Watch(Field(id));
    for (int id : kRunButtons)
        log.Watch(Button(id));
    log.Watch(Messages()->viewport());
    TypeFileName(demo_test::DataFile("sample.txt"));
    // The first run leaves numbers and messages behind, so that the second has old results which
    // must be seen to disappear.
    Click(IDC_COMPRESS);  // the previous file's numbers
    ASSERT_EQ(Messages()->count(), 6);

    std::vector<std::string> faults;
    // Collects the failures instead of reporting each from within the run's signals; they are
    // checked together at the end.
    const auto expect = [&](bool ok, const std::string &what) {
        if (!ok)
            faults.push_back(what);
    };
    // Before the first setting: the results shown cleared, the buttons
    // disabled.
    QObject::connect(Field(IDC_ORIGINAL_SIZE), &QLineEdit::textChanged, widget_, [&](const QString &text) {
        if (text.isEmpty())
            return;
        for (int id : kResultFields)
            expect(log.Of(Field(id)).paints > 0 && log.Of(Field(id)).text.isEmpty(),
                   "field " + std::to_string(id) + " not shown empty");
        expect(log.Of(Messages()->viewport()).paints > 0 && log.Of(Messages()->viewport()).lines == 0,
               "messages not shown empty");
        // Help is skipped because a hidden button is never painted.
        for (int id : kRunButtons)
            if (id != IDC_HELP_BUTTON)
                expect(log.Of(Button(id)).paints > 0 && !log.Of(Button(id)).enabled,
                       "button " + std::to_string(id) + " not shown disabled");
    });
    // Each setting's result is on screen when the next one's arrives.
    const int results[] = {IDC_ASCII_1K,  IDC_ASCII_2K,  IDC_ASCII_4K,
                           IDC_BINARY_1K, IDC_BINARY_2K, IDC_BINARY_4K};
    // Starts at 1 because each result checks the one before it. When result 2 arrives, the field
    // of result 1 must have been painted with its text and the list painted with two lines.
    for (int k = 1; k < 6; ++k) {
        QLineEdit *previous = Field(results[k - 1]);
        // k and previous are captured by value because they belong to one turn of the loop, while
        // the signal comes later.
        QObject::connect(Field(results[k]), &QLineEdit::textChanged, widget_, [&, k, previous](const QString &text) {
            if (text.isEmpty())
                return;
            expect(!previous->text().isEmpty() && log.Of(previous).text == previous->text(),
                   "result " + std::to_string(k - 1) + " not shown");
            expect(log.Of(Messages()->viewport()).lines == k, "message " + std::to_string(k - 1) + " not shown");
        });
    }
    // Drops the paints of the first run. It has to come right before the click, or old paints
    // could satisfy the checks.
    log.Clear();
    Click(IDC_COMPRESS);
    ASSERT_EQ(Messages()->count(), 6);
    // No later result arrives to check the last field, so it is checked after the run.
    EXPECT_EQ(log.Of(Field(IDC_BINARY_4K)).text, Field(IDC_BINARY_4K)->text());
    EXPECT_TRUE(faults.empty()) << testing::PrintToString(faults);
}

// An exposure (the window uncovered) reaches the window during the run,
// which puts the window's picture back on the screen.
class ExposeCounter : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        // The comparison adds 1 for an expose event and 0 for others; returning false lets the
        // window handle it as usual.
        count += event->type() == QEvent::Expose;
        return false;
    }
};

TEST_F(CompressDialog, RunAnswersTheWindowSystemsExposures) {
    ExposeCounter exposures;
    // Expose events go to the QWindow and not to the widget, so the filter is installed there.
    widget_->windowHandle()->installEventFilter(&exposures);
    // Stays -1 if the last result never arrives, which tells that case from a run in which no
    // exposure was delivered.
    int in_run = -1;
    QObject::connect(Field(IDC_ORIGINAL_SIZE), &QLineEdit::textChanged, widget_, [&](const QString &text) {
        if (text.isEmpty())
            return;
        // Earlier exposures, such as those from opening the window, must not count.
        exposures.count = 0;
        QCoreApplication::postEvent(widget_->windowHandle(), new QExposeEvent(QRegion(widget_->rect())));
        // Holds up the run until its next chance to pump is due, so that the posted exposure is
        // taken during the run and not after it.
        WaitOutThePumpInterval();
    });
    QObject::connect(Field(IDC_BINARY_4K), &QLineEdit::textChanged, widget_, [&](const QString &text) {
        // Read at the last setting's result, while the run is still going on, so an exposure
        // delivered only afterwards is not counted.
        if (!text.isEmpty())
            in_run = exposures.count;
    });
    TypeFileName(demo_test::DataFile("sample.txt"));
    Click(IDC_COMPRESS);
    EXPECT_EQ(in_run, 1);
}

TEST_F(CompressDialog, FocusReturnsAfterARunToTheControlThatHadIt) {
    const std::string name = demo_test::DataFile("sample.txt");
    TypeFileName(name);
    // One step back from the name field is Compress, reached by keyboard so that it really holds
    // the focus.
    QTest::keyClick(Field(IDC_FILENAME), Qt::Key_Backtab);
    ASSERT_EQ(IdOf(QApplication::focusWidget()), IDC_COMPRESS);
    // Disabling the focused button takes the focus from it, so the run has to give it back. The
    // second round shows that the returned focus still works with the keyboard.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Space on the focused Compress button, once and again.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        EXPECT_EQ(Messages()->count(), 6);
        EXPECT_EQ(IdOf(QApplication::focusWidget()), IDC_COMPRESS);
        // A line edit selects its text when the focus reaches it by Tab. A selection here would
        // mean that the focus had passed through the name field, where the next key typed would
        // replace the name.
        EXPECT_EQ(Field(IDC_FILENAME)->selectedText(), QString());
        EXPECT_EQ(Field(IDC_FILENAME)->text().toStdString(), name);
    }
    // A run started while the name field has the focus gives it back
    // there, with the cursor where it was and nothing selected.
    Field(IDC_FILENAME)->setFocus();
    // Position 3 lies inside the name, so a cursor moved to either end would be noticed.
    Field(IDC_FILENAME)->setCursorPosition(3);
    // Called directly because a click on Compress would first move the focus to that button.
    dlg_->RunTest();
    EXPECT_EQ(IdOf(QApplication::focusWidget()), IDC_FILENAME);
    EXPECT_EQ(Field(IDC_FILENAME)->cursorPosition(), 3);
    EXPECT_EQ(Field(IDC_FILENAME)->selectedText(), QString());
}

// WCAG contrast ratio of two colours, 1 to 21.
double Contrast(const QColor &a, const QColor &b) {
    // Relative luminance: each channel is turned from its sRGB value into linear light, then
    // weighted, green most and blue least. Grey 192 is 0.753 as a channel value and gives about
    // 0.527.
    const auto luminance = [](const QColor &c) {
        const auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    // Taking the larger over the smaller makes the order of the arguments irrelevant, and the 0.05
    // keeps black from giving a division by zero. Black on white is 1.05 / 0.05 = 21; black on
    // grey 192 is about 0.577 / 0.05 = 11.5.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST_F(CompressDialog, ColoursHoldUnderADarkApplicationPalette) {
    // The dialog must be created under the dark palette, so the fixture's one is dropped first and
    // a new one opened after the palette is set.
    dlg_.reset();
    QPalette dark(QColor(53, 53, 53), QColor(53, 53, 53));
    // The colours are set for each group, so that inactive and disabled controls meet the dark
    // palette as well.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        dark.setColor(group, QPalette::Base, QColor(45, 45, 45));
        dark.setColor(group, QPalette::AlternateBase, QColor(60, 60, 60));
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText,
                                         QPalette::HighlightedText, QPalette::BrightText})
            dark.setColor(group, role, QColor(238, 238, 236));
        dark.setColor(group, QPalette::Highlight, QColor(21, 83, 158));
    }
    // The palette belongs to the whole application and is put back at the end. Checks in this body
    // should stay EXPECT, since a failing ASSERT would return before that and leave later tests
    // with the dark palette.
    const QPalette old = QApplication::palette();
    QApplication::setPalette(dark);
    OpenDialog();

    const QColor grey(192, 192, 192);
    EXPECT_EQ(widget_->palette().color(QPalette::Window), grey);
    EXPECT_EQ(Field(IDC_CRC32)->palette().color(QPalette::Base), grey) << "read-only field";
    EXPECT_EQ(Field(IDC_CRC32)->palette().color(QPalette::Text), QColor(Qt::black));
    EXPECT_EQ(Field(IDC_FILENAME)->palette().color(QPalette::Text), QColor(Qt::black));
    // Lighter than the dialog's grey of 192, so the field stands out as editable and black text on
    // it stays readable.
    EXPECT_GT(Field(IDC_FILENAME)->palette().color(QPalette::Base).lightness(), 192)
        << "editable field";

    // Every control, in every state, draws its text in a readable contrast
    // to what it draws it on.
    const struct {
        QPalette::ColorRole text, background;
    } pairs[] = {{QPalette::WindowText, QPalette::Window},
                 {QPalette::ButtonText, QPalette::Button},
                 {QPalette::Text, QPalette::Base},
                 {QPalette::Text, QPalette::AlternateBase},
                 {QPalette::HighlightedText, QPalette::Highlight}};
    // Searches at all depths, so inner widgets such as the list's viewport are checked along with
    // the controls themselves.
    for (QWidget *w : widget_->findChildren<QWidget *>()) {
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            // 4.5 is the WCAG minimum for normal text. Disabled controls are held to a lower limit
            // of 3, as they are meant to look faded.
            const double least = group == QPalette::Disabled ? 3.0 : 4.5;
            for (const auto &pair : pairs) {
                const QColor fg = w->palette().color(group, pair.text);
                const QColor bg = w->palette().color(group, pair.background);
                EXPECT_GE(Contrast(fg, bg), least)
                    << w->metaObject()->className() << " " << IdOf(w) << " group " << group
                    << " roles " << pair.text << " on " << pair.background << ": "
                    << fg.name().toStdString() << " on " << bg.name().toStdString();
            }
        }
    }

    // And a result field as drawn: dark digits on the grey.
    dlg_->SetDlgItemText(IDC_CRC32, "88888888");
    // grab draws the widget into a picture, so this checks the colours actually drawn and not just
    // those in the palette.
    const QImage image = Field(IDC_CRC32)->grab().toImage();
    // Starts from white, so the first darker pixel replaces it. The outer 3 pixels are skipped,
    // because a dark frame line could otherwise be taken for the digits.
    QColor darkest = Qt::white;
    for (int y = 3; y < image.height() - 3; ++y)
        for (int x = 3; x < image.width() - 3; ++x)
            if (image.pixelColor(x, y).lightness() < darkest.lightness())
                darkest = image.pixelColor(x, y);
    EXPECT_GE(Contrast(darkest, grey), 4.5) << darkest.name().toStdString();

    // The dialog goes before the palette is restored, in the reverse of the order in which they
    // were set up.
    dlg_.reset();
    QApplication::setPalette(old);
}

// Pixels of the outermost `width` pixels of a picture that differ between
// two pictures of the same size.
int FrameDifference(const QImage &a, const QImage &b, int width) {
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            // True in a band of the given width along the four edges. In a picture of 10 by 10
            // with width 2 that is 100 - 36 = 64 pixels.
            const bool frame = x < width || y < width || x >= a.width() - width ||
                               y >= a.height() - width;
            // The && binds tighter than +=, so each differing frame pixel adds exactly 1.
            differing += frame && a.pixel(x, y) != b.pixel(x, y);
        }
    return differing;
}

TEST_F(CompressDialog, KeyboardFocusShowsOnTheMessagesListAsOnTheFields) {
    // The list is tried empty and with a selected line, since a selected line may change its look
    // with the focus and must not be the only sign of it.
    const struct {
        const char *what;
        int id;
        int lines;
    } rows[] = {
        {"the file name field", IDC_FILENAME, 0},
        {"an empty Messages list", IDC_MESSAGES, 0},
        {"a Messages list with its last line selected", IDC_MESSAGES, 3},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        // Empties the list left by the row before, so each row starts with just its own lines.
        dlg_->ClearResults();
        for (int i = 0; i < row.lines; ++i)
            dlg_->AddMessage("line " + std::to_string(i));
        QWidget *control = Control<QWidget>(*dlg_, row.id);
        // Moves the focus away first, so that the first picture really shows the control without
        // it.
        Button(IDC_COMPRESS)->setFocus();
        const QImage without = control->grab().toImage();
        control->setFocus();
        ASSERT_TRUE(control->hasFocus());
        // The 2-pixel frame has 4 * (width + height) - 16 pixels, so the limit below is a little
        // over a quarter of it. A control of 100 by 20 has 464 such pixels and needs 120 to
        // differ.
        const QImage with = control->grab().toImage();
        // The frame changes colour all around, not in a corner.
        EXPECT_GE(FrameDifference(without, with, 2), control->width() + control->height())
            << "focus not visible on the frame";
    }
}

TEST_F(CompressDialog, LongMessageLinesScrollHorizontally) {
    // As a run on a long name gives it, after a short line.
    dlg_->AddMessage("short");
    // Over 400 characters, wider than the list. The short line before it checks that the scroll
    // range follows the widest line and not the first.
    const std::string line = "Error opening file /" + std::string(400, 'x') + "/end.";
    dlg_->AddMessage(line);
    QListWidget *list = Messages();
    QScrollBar *bar = list->horizontalScrollBar();
    // The bar appears once the list has done its layout, which may take a turn of the event loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->isVisible() && bar->maximum() > 0; }))
        << "no horizontal scroll bar";
    // Adding and selecting the long line must not scroll sideways, or the user would miss how the
    // message begins.
    EXPECT_EQ(bar->value(), 0) << "the line's start in view";

    // Scrolled to its end, the line shows whole: its item is as wide as its
    // text, and the end is inside the list.
    bar->setValue(bar->maximum());
    // The rectangle is in viewport coordinates and moves with the scroll bar, so it has to be read
    // after scrolling to the end.
    const QRect item = list->visualItemRect(list->item(1));
    // An item narrower than its text would be cut off even at the end of the scroll range.
    EXPECT_GE(item.width(), list->fontMetrics().horizontalAdvance(QString::fromStdString(line)));
    EXPECT_LE(item.right(), list->viewport()->rect().right());
    EXPECT_EQ(list->textElideMode(), Qt::ElideNone) << "no ellipsis";
}

}  // namespace
