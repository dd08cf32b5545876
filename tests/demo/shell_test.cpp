// The application shell through its real widgets: the main window, the
// welcome text, menus, accelerators, the status bar, the document commands
// and the About box.
#include <QClipboard>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <filesystem>

#include "qfw/application.h"
#include "qfw/document.h"
#include "qfw/frame.h"
#include "quillpack/version.h"
#include "resource.h"
#include "sqz_app.h"
#include "sqz_resources.h"
#include "test_support.h"

namespace {

using demo_test::Control;
using demo_test::DemoTest;
using demo_test::WhenModal;

// The ® is outside ASCII, so the literal is decoded as UTF-8. Titles are compared whole against
// this constant, so one changed blank or sign here fails checks throughout the tests.
const QString kAppTitle = QString::fromUtf8("Quillpack ® for Windows");

// The edit widget ends lines with a bare LF where the resource has CR LF, so the CRs go before the
// two are compared. The parameter is a copy; the caller's text stays as it was.
std::string WithoutCr(std::string text) {
    std::erase(text, '\r');
    return text;
}

// Splits at CR LF pairs only; a lone CR or LF stays inside its line. The result is never empty: ""
// gives one empty line, and "a\r\n" gives "a" and "".
std::vector<std::string> SplitCrLf(const std::string &text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        // For "ab\r\ncd" the first search finds 2, so "ab" is stored and start becomes 4. The
        // second finds nothing, so the rest, "cd", is stored and the loop ends.
        const size_t end = text.find("\r\n", start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return lines;
        start = end + 2;
    }
}

// Fixture for the tests below. The helpers reach through the running application, so a test calls
// StartApp before it uses them.
class Shell : public DemoTest {
protected:
    // Dereferences the main window without a check, so it may be called only while the application
    // is up.
    qfw::FrameWindow &Frame() { return *app_->GetMainWnd(); }
    std::string ViewText() { return Frame().GetActiveView()->GetWindowText(); }
    // Opens a top-level menu with Alt and its mnemonic. If no menu appears it records a failure
    // and returns null, so callers check the pointer before they send keys to it.
    QMenu *OpenMenu(Qt::Key mnemonic) {
        // Menu mnemonics work in the active window: wait until a closed
        // dialog has given the activation back.
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == MainWindow(); }));
        QTest::keyClick(MainWindow(), mnemonic, Qt::AltModifier);
        QMenu *popup = nullptr;
        // The lambda stores the popup as it polls: the assignment is also the condition. The cast
        // gives null while nothing is open or the popup is not a menu, and the wait goes on.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return (popup = qobject_cast<QMenu *>(QApplication::activePopupWidget())); }))
            << "no menu opened";
        return popup;
    }
    void CloseMenu(QMenu *popup) {
        QTest::keyClick(popup, Qt::Key_Escape);
        // The menu bar stays in keyboard mode until a second Escape.
        QTest::keyClick(MainWindow()->menuBar(), Qt::Key_Escape);
    }
    // The fifth line of the welcome text, the centred title, selected with
    // the keyboard.
    void SelectTitleLine() {
        QPlainTextEdit *edit = ViewEdit();
        edit->setFocus();
        // Ctrl+Home puts the cursor in a known place whatever an earlier round left selected. Four
        // Down presses then lead from the first line to the fifth.
        QTest::keyClick(edit, Qt::Key_Home, Qt::ControlModifier);
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(edit, Qt::Key_Down);
        // Home and then Shift+End take in the blanks that centre the title but not the line break
        // after it, so a copy equals the whole fifth line.
        QTest::keyClick(edit, Qt::Key_Home);
        QTest::keyClick(edit, Qt::Key_End, Qt::ShiftModifier);
    }
};

// ------------------------------------------------------------ main window

TEST_F(Shell, MainWindowShowsDocumentAndApplicationTitle) {
    StartApp();
    ASSERT_NE(MainWindow(), nullptr);
    EXPECT_TRUE(MainWindow()->isVisible());
    // The document's title comes first, then " - " and the application's name. Opening a file
    // replaces only the first part.
    EXPECT_EQ(MainWindow()->windowTitle(), QStringLiteral("Demo - ") + kAppTitle);
    EXPECT_EQ(Frame().GetActiveView()->GetDocument()->GetTitle(), "Demo");
    EXPECT_TRUE(MainWindow()->findChildren<QToolBar *>().isEmpty()) << "no toolbar";
    EXPECT_FALSE(MainWindow()->windowIcon().isNull());
}

TEST_F(Shell, WelcomeTextShownWholeAndReadOnly) {
    StartApp();
    const std::string welcome = demo_test::SourceFile("res/welcome.txt");
    // Pins the size in bytes, with CR and LF both counted. An edit to the welcome text that
    // changes its length needs a new number here.
    ASSERT_EQ(welcome.size(), 946u);
    EXPECT_EQ(ViewText(), welcome);
    // The view hands back the text with its CR LF pairs, as the check above shows, while the
    // widget itself holds plain LF.
    EXPECT_EQ(ViewEdit()->toPlainText().toStdString(), WithoutCr(welcome));
    EXPECT_TRUE(ViewEdit()->isReadOnly());

    QPlainTextEdit *edit = ViewEdit();
    edit->setFocus();
    // Letters, Return, the two deleting keys and Space are sent to the focused widget, so a view
    // that is read-only in name alone would show a changed text.
    QTest::keyClicks(edit, "typed");
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Space})
        QTest::keyClick(edit, key);
    EXPECT_EQ(ViewText(), welcome);
}

TEST_F(Shell, WelcomeTextLayout) {
    // Works on the embedded resource without starting the application, so a failure here lies in
    // the data and not in the view.
    const qfw::ResourceHandle res = qfw::FindResource(&SqzResources(), IDR_WELCOME_TEXT, "DISP_INFO");
    ASSERT_TRUE(res);
    // Built from a pointer and a length, because the resource carries no terminating null to stop
    // at.
    const std::string text(static_cast<const char *>(
                               qfw::LockResource(qfw::LoadResource(&SqzResources(), res))),
                           qfw::SizeofResource(&SqzResources(), res));
    EXPECT_EQ(text, demo_test::SourceFile("res/welcome.txt")) << "embedded byte for byte";
    for (size_t i = 0; i < text.size(); ++i) {
        // A CR as the very last byte is reported as well: indexing a string at its size yields a
        // null character, which is not LF.
        if (text[i] == '\r') {
            EXPECT_EQ(text[i + 1], '\n') << "CR without LF at " << i;
        } else if (text[i] == '\n') {
            EXPECT_EQ(text[i - 1], '\r') << "LF without CR at " << i;
        }
    }
    EXPECT_NE(text.back(), '\n') << "no terminator";

    const std::vector<std::string> lines = SplitCrLf(text);
    // Stops the test before the fixed indexes below could run past the end of a short list.
    ASSERT_GT(lines.size(), 10u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(lines[i], "") << "line " << i + 1;

    // The body's width: its longest line, less the three-blank indent.
    size_t width = 0;
    // The test for short lines keeps the unsigned subtraction from wrapping: an empty line would
    // otherwise give a huge width and win the maximum.
    for (const std::string &line : lines)
        width = std::max(width, line.size() < 3 ? 0 : line.size() - 3);
    const std::string title = "Welcome to the Quillpack (R) Demo Program!";
    // The title has 42 characters. With a body 70 wide it would get (70 - 42) / 2 = 14 blanks
    // after the three of the indent, 17 in all. An odd remainder rounds down, to the left.
    EXPECT_EQ(lines[4], std::string(3 + (width - title.size()) / 2, ' ') + title) << "centred";
    EXPECT_NE(std::find(lines.begin(), lines.end(), "   To start testing:"), lines.end());
    // The number of the step expected next, not of the current one. It therefore ends one above
    // the count of steps, and a step out of sequence is not counted.
    int step = 1;
    for (size_t i = 5; i < lines.size(); ++i) {
        const std::string &line = lines[i];
        if (line.empty())
            continue;
        SCOPED_TRACE(line);
        // Three blanks, or six where a numbered step goes on.
        const size_t indent = line.find_first_not_of(' ');
        // The deeper indent is accepted only once step 1 has been seen. A line of blanks alone
        // finds no position and fails both cases.
        EXPECT_TRUE(indent == 3 || (indent == 6 && step > 1)) << indent;
        // Must come before the check of the next line. On "   1. " step goes from 1 to 2, so the
        // code below then looks for "2. " as the start of a new paragraph.
        if (line.compare(3, 3, std::to_string(step) + ". ") == 0)
            ++step;
        // Lines that a paragraph goes on after are justified to the width.
        const bool continued = i + 1 < lines.size() && !lines[i + 1].empty() &&
                               lines[i + 1].compare(3, 3, std::to_string(step) + ". ") != 0;
        // The last line of a paragraph may be short and is exempt: an empty line, the next step's
        // number or the end of the text follows it.
        if (continued) {
            EXPECT_EQ(line.size(), 3 + width);
        }
    }
    EXPECT_EQ(step, 4) << "three numbered steps";
    EXPECT_NE(text.find("Quillpack project"), std::string::npos);
    EXPECT_NE(text.find("README"), std::string::npos);
}

TEST_F(Shell, MissingOrEmptyWelcomeResourceLeavesAnEmptyReadOnlyView) {
    const unsigned char nothing[] = {0};
    // Two ways to have no text: no such resource at all, and one that exists with length 0. Both
    // must give the same empty view.
    for (const bool missing : {true, false}) {
        SCOPED_TRACE(missing ? "missing" : "empty");
        // A copy, so that removing entries does not touch the shared module the other tests use.
        qfw::ResourceModule resources = SqzResources();
        // Runs in both rounds. The empty case then adds its own entry, whose length of 0 counts
        // and not the one byte in the array.
        std::erase_if(resources.resources, [](const qfw::RawResource &r) { return r.type == "DISP_INFO"; });
        if (!missing)
            resources.resources.push_back({IDR_WELCOME_TEXT, "DISP_INFO", nothing, 0});
        StartApp(&resources);
        EXPECT_EQ(ViewText(), "");
        EXPECT_TRUE(ViewEdit()->isReadOnly());
        ViewEdit()->setFocus();
        QTest::keyClicks(ViewEdit(), "abc");
        EXPECT_EQ(ViewText(), "");
        // Each round stops the application itself: the next one starts it anew, and resources,
        // whose address StartApp was given, ends with the loop body.
        StopApp();
    }
}

// ------------------------------------------------------------------ menus

TEST_F(Shell, MenusFromTheMenuResource) {
    StartApp();
    struct Item {
        const char *text;  // null: separator
        int id;
    };
    // The ids are written as numbers, so the test also fails if a constant in the resource header
    // changes its value.
    const struct {
        const char *title;
        std::vector<Item> items;
    } menus[] = {
        {"&File", {{"&Compress", 0x8003}, {nullptr, 0}, {"E&xit", 0xE141}}},
        {"&Help", {{"&About Sqz...", 0xE140}}},
    };
    const QList<QAction *> bar = MainWindow()->menuBar()->actions();
    // Both counts are asserted before any indexing; a missing menu or item ends the test instead
    // of reading past the list.
    ASSERT_EQ(bar.size(), 2);
    for (int m = 0; m < 2; ++m) {
        SCOPED_TRACE(menus[m].title);
        EXPECT_EQ(bar[m]->text(), QString::fromUtf8(menus[m].title));
        ASSERT_NE(bar[m]->menu(), nullptr);
        const QList<QAction *> items = bar[m]->menu()->actions();
        ASSERT_EQ(items.size(), static_cast<qsizetype>(menus[m].items.size()));
        for (size_t i = 0; i < menus[m].items.size(); ++i) {
            const Item &want = menus[m].items[i];
            QAction *got = items[static_cast<qsizetype>(i)];
            // For a separator neither text nor id is compared; the row's 0 is just a filler.
            if (want.text == nullptr) {
                EXPECT_TRUE(got->isSeparator());
                continue;
            }
            EXPECT_EQ(got->text(), QString::fromUtf8(want.text));
            EXPECT_EQ(got->data().toInt(), want.id);
        }
    }
}

TEST_F(Shell, MenuCommandsByKeyboard) {
    StartApp();
    const struct {
        Qt::Key menu, item;
        // Compared exactly, so the blank at the end of the compress dialog's caption counts.
        QString caption;   // of the dialog it opens
        Qt::Key close_with;
    } rows[] = {
        {Qt::Key_F, Qt::Key_C, kAppTitle + QLatin1Char(' '), Qt::Key_Escape},
        {Qt::Key_H, Qt::Key_A, QStringLiteral("About Sqz"), Qt::Key_Return},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.caption.toStdString());
        QString seen;
        // Set up before the key that opens the dialog, because that key press returns only when
        // the dialog has closed. The caption is copied out while the dialog is still there.
        WhenModal([&](QWidget *dialog) {
            seen = dialog->windowTitle();
            QTest::keyClick(dialog, row.close_with);
        });
        QMenu *popup = OpenMenu(row.menu);
        ASSERT_NE(popup, nullptr);
        // Inside an open menu the mnemonic works without Alt.
        QTest::keyClick(popup, row.item);
        EXPECT_EQ(seen, row.caption);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_EQ(MainWindow()->windowTitle(), QStringLiteral("Demo - ") + kAppTitle);
    }

    // File > Exit closes the main window.
    QMenu *popup = OpenMenu(Qt::Key_F);
    ASSERT_NE(popup, nullptr);
    QTest::keyClick(popup, Qt::Key_X);
    EXPECT_FALSE(MainWindow()->isVisible());
}

TEST_F(Shell, EachCompressCommandOpensAFreshDialog) {
    StartApp();
    // The first round leaves a text in the file name field. If the second round saw it, the dialog
    // would have been kept and reused.
    for (int round = 0; round < 2; ++round) {
        QString original_size, file_name;
        QPoint position;
        WhenModal([&](QWidget *dialog) {
            // Position and texts are copied out in the handler, since the dialog is closed by the
            // time they are checked.
            position = dialog->pos();
            for (QLineEdit *edit : dialog->findChildren<QLineEdit *>()) {
                // The control id travels as a property of the widget, which lets the test pick out
                // fields without a pointer to the dialog object.
                const int id = edit->property("qfw_id").toInt();
                if (id == IDC_ORIGINAL_SIZE)
                    original_size = edit->text();
                if (id == IDC_FILENAME) {
                    file_name = edit->text();
                    edit->setText(QStringLiteral("left behind"));
                }
            }
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        // Sent straight to the frame, so this test does not depend on menus or focus. It returns
        // after the handler has closed the dialog.
        Frame().OnCmdMsg(ID_FILE_COMPRESS);
        // At 0,0 of the template: the top left of the main window's client
        // area, which owns the dialog.
        EXPECT_EQ(position, MainWindow()->centralWidget()->mapToGlobal(QPoint(0, 0)));
        EXPECT_EQ(original_size, QStringLiteral("?")) << round;
        EXPECT_EQ(file_name, QString()) << round;
    }
}

// ------------------------------------------------------------- status bar

TEST_F(Shell, StatusBarHasTheMessagePaneAndThreeIndicators) {
    StartApp();
    qfw::StatusBar *bar = Frame().GetStatusBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetDlgCtrlID(), 0xE801);
    ASSERT_EQ(bar->GetPaneCount(), 4);
    // Pane 0 is the message pane and has id 0; the other three are the lock indicators in the
    // order caps, num, scroll.
    const int ids[] = {0, 0xE701, 0xE702, 0xE703};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(bar->GetItemID(i), ids[i]);
    EXPECT_EQ(bar->GetPaneText(0), "Ready");

    QStatusBar *widget = StatusBarWidget();
    ASSERT_NE(widget, nullptr);
    EXPECT_TRUE(widget->isVisible());
    // Both values are in the main window's coordinates, so equal bottoms mean there is no gap
    // below the bar.
    EXPECT_EQ(widget->geometry().bottom(), MainWindow()->rect().bottom()) << "docked at the bottom";
}

TEST_F(Shell, LockIndicatorsFollowTheKeys) {
    StartApp();
    qfw::StatusBar *bar = Frame().GetStatusBar();
    ASSERT_NE(bar, nullptr);
    const struct {
        // The flags stand in the order caps, num, scroll, like the texts after them. The last row
        // switches everything off again, so texts must also be cleared.
        qfw::LockKeyState state;
        const char *caps, *num, *scroll;
    } rows[] = {
        {{true, false, false}, "CAP", "", ""},
        {{false, true, false}, "", "NUM", ""},
        {{false, false, true}, "", "", "SCRL"},
        {{true, true, true}, "CAP", "NUM", "SCRL"},
        {{false, false, false}, "", "", ""},
    };
    // Taken while the test has set no lock state yet, and compared after each row, so neither
    // showing nor clearing a text may resize the label.
    const int width = StatusBarWidget()->findChildren<QLabel *>().value(1)->width();
    for (const auto &row : rows) {
        // Only the simulated key state is changed; no key event is sent. The panes catch up later,
        // hence the wait for all three texts together.
        key_state_.state = row.state;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return bar->GetPaneText(1) == row.caps && bar->GetPaneText(2) == row.num &&
                   bar->GetPaneText(3) == row.scroll;
        })) << bar->GetPaneText(1) << "|" << bar->GetPaneText(2) << "|" << bar->GetPaneText(3);
        EXPECT_EQ(StatusBarWidget()->findChildren<QLabel *>().value(1)->width(), width)
            << "indicators keep their width";
    }
}

TEST_F(Shell, MenuPromptsInTheMessagePane) {
    StartApp();
    qfw::StatusBar *bar = Frame().GetStatusBar();
    ASSERT_NE(bar, nullptr);
    const struct {
        Qt::Key menu;
        int downs;  // Down presses after the menu opens on its first item
        const char *prompt;
    } rows[] = {
        {Qt::Key_F, 0, "Select and compress files from your hard drive"},
        {Qt::Key_F, 1, "Quit the application"},  // past the separator
        {Qt::Key_H, 0, "Display program information, version number and copyright"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.prompt);
        QMenu *popup = OpenMenu(row.menu);
        ASSERT_NE(popup, nullptr);
        for (int i = 0; i < row.downs; ++i)
            QTest::keyClick(popup, Qt::Key_Down);
        // Must be read while the menu is open, as the prompt belongs to the highlighted item.
        EXPECT_EQ(bar->GetPaneText(0), row.prompt);
        CloseMenu(popup);
        // Closing the menu has to bring the idle text back; otherwise the last prompt would stay
        // in the pane.
        EXPECT_EQ(bar->GetPaneText(0), "Ready");
    }
}

// ----------------------------------------------------------- accelerators

// A frame built from the program's resources that takes every command and
// keeps a list of them.
class CommandLog : public qfw::FrameWindow {
public:
    // Queries about whether a command is available are answered with true but not logged, so the
    // list holds just the commands really carried out.
    bool OnCmdMsg(int id, int, bool probe_only) override {
        if (!probe_only)
            commands.push_back(id);
        return true;
    }
    std::vector<int> commands;
};

TEST_F(Shell, AcceleratorKeysGiveTheirCommands) {
    StartApp();
    CommandLog frame;
    // A second frame with the same resources as the main window: its accelerators are the real
    // ones, but the commands end in the log and open no dialogs.
    ASSERT_TRUE(frame.LoadFrame(IDR_MAINFRAME));
    frame.ActivateFrame();
    QWidget *window = qfw::QtWidget(frame);
    // The key presses below go to this window, so it must first have taken the activation from the
    // main window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        // Two keys may share a command, as Ctrl+Z and Alt+Backspace do with 0xE12B.
        int command;  // 0: none
    } rows[] = {
        {Qt::Key_N, Qt::ControlModifier, 0xE100},
        {Qt::Key_O, Qt::ControlModifier, 0xE101},
        {Qt::Key_S, Qt::ControlModifier, 0xE103},
        {Qt::Key_Z, Qt::ControlModifier, 0xE12B},
        {Qt::Key_Backspace, Qt::AltModifier, 0xE12B},
        {Qt::Key_X, Qt::ControlModifier, 0xE123},
        {Qt::Key_Delete, Qt::ShiftModifier, 0xE123},
        {Qt::Key_C, Qt::ControlModifier, 0xE122},
        {Qt::Key_Insert, Qt::ControlModifier, 0xE122},
        {Qt::Key_V, Qt::ControlModifier, 0xE125},
        {Qt::Key_Insert, Qt::ShiftModifier, 0xE125},
        {Qt::Key_F6, Qt::NoModifier, 0xE150},
        {Qt::Key_F6, Qt::ShiftModifier, 0xE151},
        // Modifiers must match exactly.
        {Qt::Key_N, Qt::NoModifier, 0},
        {Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier, 0},
        {Qt::Key_F6, Qt::ControlModifier, 0},
        {Qt::Key_Insert, Qt::NoModifier, 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(QKeySequence(QKeyCombination(row.modifiers, row.key)).toString().toStdString());
        // The log grows across presses, so it is emptied before each key.
        frame.commands.clear();
        QTest::keyClick(window, row.key, row.modifiers);
        // The whole list is compared: a key that fires its command twice fails, as does one that
        // fires when 0 is expected.
        EXPECT_EQ(frame.commands, row.command != 0 ? std::vector<int>{row.command} : std::vector<int>{});
    }
}

TEST_F(Shell, CopyKeysCopyTheSelection) {
    StartApp();
    const std::string welcome = demo_test::SourceFile("res/welcome.txt");
    const std::string title_line = SplitCrLf(welcome)[4];
    for (const auto &[key, mods] : {std::pair{Qt::Key_C, Qt::ControlModifier},
                                    std::pair{Qt::Key_Insert, Qt::ControlModifier}}) {
        SCOPED_TRACE(QKeySequence(key | mods).toString().toStdString());
        // Reset for each key; otherwise the title copied by the first key would still be there and
        // let the second pass without copying.
        QApplication::clipboard()->setText(QStringLiteral("sentinel"));
        SelectTitleLine();
        QTest::keyClick(ViewEdit(), key, mods);
        EXPECT_EQ(QApplication::clipboard()->text().toStdString(), title_line);
        EXPECT_EQ(ViewText(), welcome);
    }
}

TEST_F(Shell, EditingKeysChangeNothingInTheReadOnlyView) {
    StartApp();
    const std::string welcome = demo_test::SourceFile("res/welcome.txt");
    const std::pair<Qt::Key, Qt::KeyboardModifier> keys[] = {
        {Qt::Key_X, Qt::ControlModifier},      {Qt::Key_Delete, Qt::ShiftModifier},
        {Qt::Key_V, Qt::ControlModifier},      {Qt::Key_Insert, Qt::ShiftModifier},
        {Qt::Key_Z, Qt::ControlModifier},      {Qt::Key_Backspace, Qt::AltModifier},
        {Qt::Key_F6, Qt::NoModifier},          {Qt::Key_F6, Qt::ShiftModifier},
    };
    for (const auto &[key, mods] : keys) {
        SCOPED_TRACE(QKeySequence(key | mods).toString().toStdString());
        QApplication::clipboard()->setText(QStringLiteral("sentinel"));
        // The selection gives cut and delete something to remove and paste something to replace.
        // The text on the clipboard then shows two faults: a paste would put it in the view, a cut
        // would overwrite it.
        SelectTitleLine();
        QTest::keyClick(ViewEdit(), key, mods);
        EXPECT_EQ(ViewText(), welcome);
        EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("sentinel"));
        EXPECT_TRUE(MainWindow()->isVisible());
        EXPECT_EQ(MainWindow()->windowTitle(), QStringLiteral("Demo - ") + kAppTitle);
    }
}

// ------------------------------------------------------ document commands

TEST_F(Shell, OpenTakesTheFileNameAsTitleAndNewStartsAFreshDemo) {
    StartApp();
    const std::string path = WriteFile("notes.txt", "keep me\n");
    // Answers are queued before the command that asks for them; the fake dialog logs each request.
    file_dialog_.answers.push_back(path);
    QTest::keyClick(ViewEdit(), Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(file_dialog_.requests.size(), 1u);
    // A reference into the list of requests: it is used before another dialog could add to the
    // list and move its elements.
    const qfw::OpenFileRequest &request = file_dialog_.requests[0];
    EXPECT_EQ(request.filters, (std::vector<qfw::FileFilter>{{"All Files (*.*)", {"*"}}}));
    EXPECT_EQ(request.initial_name, "");
    EXPECT_TRUE(request.flags & qfw::kOfnHideReadOnly);

    EXPECT_EQ(MainWindow()->windowTitle(), QStringLiteral("notes.txt - ") + kAppTitle);
    EXPECT_EQ(ViewText(), demo_test::SourceFile("res/welcome.txt")) << "reads nothing";
    EXPECT_EQ(demo_test::ReadFile(path), "keep me\n");
    // The recent list keeps the full path, while the title shows the bare file name.
    EXPECT_EQ(app_->GetRecentFiles(), std::vector<std::string>{path});
    // Checked while the application is still running, so the settings must be written on opening
    // and not at exit.
    EXPECT_TRUE(std::filesystem::exists(config_dir_.path().toStdString() +
                                        "/quillpack-demo/quillpack-demo.conf"));

    QTest::keyClick(ViewEdit(), Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(MainWindow()->windowTitle(), QStringLiteral("Demo - ") + kAppTitle);
    // The title alone would not prove a fresh document: the path of the opened file must be gone
    // too.
    EXPECT_EQ(Frame().GetActiveView()->GetDocument()->GetPathName(), "");
}

TEST_F(Shell, OpenCancelledOrRefusedLeavesTheDocument) {
    StartApp();
    // Cancelled.
    QTest::keyClick(ViewEdit(), Qt::Key_O, Qt::ControlModifier);
    // With no answer queued the fake dialog acts as cancelled, yet the request is still logged.
    EXPECT_EQ(file_dialog_.requests.size(), 1u);
    EXPECT_EQ(MainWindow()->windowTitle(), QStringLiteral("Demo - ") + kAppTitle);

    // A name that is no file: a message, and nothing else changes.
    for (const std::string &bad : {work_dir_.filePath("gone.txt").toStdString(),
                                   work_dir_.path().toStdString()}) {
        SCOPED_TRACE(bad);
        file_dialog_.answers.push_back(bad);
        QString message;
        WhenModal([&](QWidget *box) {
            // Filled only from a message box. No box, or a dialog of another kind, leaves the text
            // empty and fails the check below.
            if (auto *mb = qobject_cast<QMessageBox *>(box))
                message = mb->text();
            QTest::keyClick(box, Qt::Key_Return);
        });
        // Keys reach the main window's accelerators once it is active again
        // after the last message box.
        ASSERT_TRUE(QTest::qWaitForWindowActive(MainWindow()));
        QTest::keyClick(ViewEdit(), Qt::Key_O, Qt::ControlModifier);
        EXPECT_TRUE(message.startsWith(QStringLiteral("Cannot open ") + QString::fromStdString(bad)))
            << message.toStdString();
        EXPECT_EQ(MainWindow()->windowTitle(), QStringLiteral("Demo - ") + kAppTitle);
        // A refused name must not enter the recent list either.
        EXPECT_TRUE(app_->GetRecentFiles().empty());
    }
}

TEST_F(Shell, SaveNeverWritesTruncatesOrCreatesAFile) {
    StartApp();
    // A new document: no file appears, no dialog asks for a name.
    QTest::keyClick(ViewEdit(), Qt::Key_S, Qt::ControlModifier);
    // Save is given once by key and once directly, so the result does not hang on the accelerator
    // alone.
    Frame().OnCmdMsg(ID_FILE_SAVE);
    EXPECT_TRUE(ListWorkDir().empty());
    EXPECT_TRUE(file_dialog_.requests.empty());

    // An opened file keeps its bytes and its time.
    const std::string content = "precious data\n";
    const std::string path = WriteFile("precious.txt", content);
    // Read before the file is opened, so a write during Open would show up as well as one during
    // Save.
    const auto before = std::filesystem::last_write_time(path);
    file_dialog_.answers.push_back(path);
    QTest::keyClick(ViewEdit(), Qt::Key_O, Qt::ControlModifier);
    // Asserted, because if Open had failed, Save would act on the untitled document and the checks
    // below would pass without proving anything.
    ASSERT_EQ(MainWindow()->windowTitle(), QStringLiteral("precious.txt - ") + kAppTitle);
    QTest::keyClick(ViewEdit(), Qt::Key_S, Qt::ControlModifier);
    Frame().OnCmdMsg(ID_FILE_SAVE);
    EXPECT_EQ(demo_test::ReadFile(path), content);
    EXPECT_EQ(std::filesystem::last_write_time(path), before);
    // The folder holds the one file and nothing else, so no temporary or backup copy was left
    // behind.
    EXPECT_EQ(ListWorkDir(), std::vector<std::string>{"precious.txt"});
    EXPECT_EQ(file_dialog_.requests.size(), 1u) << "only the Open dialog";
}

// -------------------------------------------------------------- About box

TEST_F(Shell, AboutBoxShowsIconProductVersionAndOk) {
    StartApp();
    CAboutDlg about;
    // Created without a modal loop, so the test can inspect the box and close it itself.
    ASSERT_TRUE(about.Create());
    QWidget *box = qfw::QtWidget(about);
    EXPECT_EQ(about.GetTemplateId(), 100);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("About Sqz"));
    QStringList texts;
    bool icon = false;
    for (QLabel *label : box->findChildren<QLabel *>()) {
        // The icon is a label too, told apart by its picture. The remaining texts are collected in
        // child order, and the comparison below depends on that order.
        if (!label->pixmap().isNull())
            icon = true;
        else
            texts << label->text();
    }
    EXPECT_TRUE(icon);
    // The version macro is joined to the text at compile time, so it has to remain a plain string
    // literal.
    EXPECT_EQ(texts, (QStringList{kAppTitle + QStringLiteral(", version " QUILLPACK_VERSION_STRING),
                                  QStringLiteral("A demonstration of the Quillpack library")}));
    // Pins the number itself, as the check above would follow any change of the macro. A new
    // version needs an edit here.
    EXPECT_STREQ(QUILLPACK_VERSION_STRING, "2.0.0");
    auto *ok = Control<QPushButton>(about, IDOK);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), QStringLiteral("OK"));
    EXPECT_TRUE(ok->isDefault());
    // Return goes to the box, not to the button, so it is the default button that closes it. The
    // result stays readable after the box is hidden.
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(about.GetResult(), IDOK);
    EXPECT_FALSE(box->isVisible());
}

}  // namespace
