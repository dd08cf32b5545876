// The framework layer on its own: the dialog-unit rule, message maps and
// command routing, resources, file filters and the real file dialog, the
// lock-key lamps and the profile.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "qfw/application.h"
#include "qfw/dialog.h"
#include "qfw/doc_template.h"
#include "qfw/document.h"
#include "qfw/file_dialog.h"
#include "qfw/frame.h"
#include "qfw/key_state.h"
#include "qfw/qt_bridge.h"
#include "qfw/resources.h"
#include "test_support.h"

namespace {

// ------------------------------------------------------------ dialog units

struct UnitCase {
    // Position and size in dialog units. Horizontal values are multiplied by base.cx / 4 and
    // vertical ones by base.cy / 8: x = 153 at base 6 is 229.5 and becomes 230, y = 205 at base 13
    // is 333.1 and becomes 333.
    int x, y, cx, cy;
    qfw::BaseUnits base;
    qfw::PixelRect pixels;
};

TEST(DialogUnits, ConvertEachValueWithRounding) {
    const UnitCase cases[] = {
        // 243 * 6 / 4 = 364.5 and 226 * 13 / 8 = 367.25: halves round up.
        {0, 0, 243, 226, {6, 13}, {0, 0, 365, 367}},
        {153, 205, 39, 15, {6, 13}, {230, 333, 59, 24}},
        {1, 25, 241, 12, {6, 13}, {2, 41, 362, 20}},
        // Position and size convert apart: 1 + 1 units are 2 + 2 pixels,
        // not the 3 that converting the right edge would give.
        {1, 1, 1, 1, {6, 12}, {2, 2, 2, 2}},
        {50, 69, 42, 13, {7, 16}, {88, 138, 74, 26}},
        {2, 130, 238, 70, {8, 16}, {4, 260, 476, 140}},
    };
    for (const UnitCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.cx << "x" << c.cy
                                        << " base " << c.base.cx << "x" << c.base.cy);
        EXPECT_EQ(qfw::DialogUnitsToPixels(c.x, c.y, c.cx, c.cy, c.base), c.pixels);
    }
}

TEST(DialogUnits, AverageWidthOfTheFiftyTwoLetters) {
    // (w / 26 + 1) / 2: the width of 52 letters, halved with rounding.
    const struct {
        // Both divisions drop the remainder: 337 / 26 is 12, and 13 / 2 gives 6, while 338 / 26 is
        // 13, and 14 / 2 gives 7. The result next rises at 390, where 15 + 1 is halved to 8.
        int width;
        int average;
    } cases[] = {{312, 6}, {337, 6}, {338, 7}, {363, 7}, {364, 7}, {390, 8}, {0, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(qfw::AverageCharWidth(c.width), c.average) << c.width;
}

TEST(DialogUnits, MulDivRoundsHalvesAwayFromZero) {
    EXPECT_EQ(qfw::MulDiv(5, 3, 2), 8);     // 7.5
    EXPECT_EQ(qfw::MulDiv(-5, 3, 2), -8);   // -7.5
    EXPECT_EQ(qfw::MulDiv(7, 1, 4), 2);     // 1.75
    EXPECT_EQ(qfw::MulDiv(9, 1, 4), 2);     // 2.25
    // A zero divisor is answered with -1 instead of a division, so a caller cannot tell it from a
    // true result of -1.
    EXPECT_EQ(qfw::MulDiv(1, 1, 0), -1);
}

// A dialog's units follow its template's font: the same template in a font
// twice the size gives a dialog and controls about twice the size.
TEST(DialogUnits, FollowTheTemplateFont) {
    // The dialogs below receive a pointer to this module, so it is declared first and outlives
    // them.
    qfw::ResourceModule module;
    for (const int points : {8, 16}) {
        // The point size doubles as the template's id, so the two templates, 8 and 16, differ in
        // id and font size and in nothing else.
        module.dialogs.push_back(
            {points, "units", qfw::kCaption, 0, 0, 200, 100, "Sans Serif", points,
             {{qfw::ControlKind::kPushButton, 1, "OK", 10, 20, 40, 14, qfw::kTabStop}}});
    }
    QSize dialog[2], button[2];
    qfw::BaseUnits base[2];
    for (int i = 0; i < 2; ++i) {
        qfw::Dialog dlg(i == 0 ? 8 : 16, nullptr, &module);
        ASSERT_TRUE(dlg.Create());
        dialog[i] = qfw::QtWidget(dlg)->size();
        // Item 1 is the OK button, measured along with the dialog because the controls are
        // converted from the same units.
        button[i] = qfw::QtWidget(*dlg.GetDlgItem(1))->size();
        base[i] = dlg.GetBaseUnits();
        EXPECT_GT(base[i].cx, 0);
        EXPECT_GT(base[i].cy, base[i].cx) << "characters are taller than wide";
    }
    for (const auto &[small, large] : {std::pair{dialog[0], dialog[1]}, std::pair{button[0], button[1]}}) {
        // Glyph widths and heights are rounded to pixels and need not scale exactly, so a ratio
        // between 1.65 and 2.35 is accepted.
        EXPECT_NEAR(static_cast<double>(large.width()) / small.width(), 2.0, 0.35);
        EXPECT_NEAR(static_cast<double>(large.height()) / small.height(), 2.0, 0.35);
    }
}

// ------------------------------------------------------- command routing

std::vector<std::string> g_calls;

// The Route classes below append their own label to g_calls when a handler runs. Their command ids
// overlap on purpose: 100 is in the view, the document, the frame and the application, so the
// label recorded shows which one was asked first.
class RouteDoc : public qfw::Document {
protected:
    void OnCmd100() { g_calls.push_back("document"); }
    void OnCmd101() { g_calls.push_back("document"); }
    QFW_DECLARE_MESSAGE_MAP()
};
QFW_BEGIN_MESSAGE_MAP(RouteDoc, qfw::Document)
    QFW_ON_COMMAND(100, &RouteDoc::OnCmd100)
    QFW_ON_COMMAND(101, &RouteDoc::OnCmd101)
QFW_END_MESSAGE_MAP()

class RouteViewBase : public qfw::EditView {
protected:
    void OnCmd106() { g_calls.push_back("view base"); }
    QFW_DECLARE_MESSAGE_MAP()
};
QFW_BEGIN_MESSAGE_MAP(RouteViewBase, qfw::EditView)
    QFW_ON_COMMAND(106, &RouteViewBase::OnCmd106)
QFW_END_MESSAGE_MAP()

class RouteView : public RouteViewBase {
protected:
    void OnCmd100() { g_calls.push_back("view"); }
    QFW_DECLARE_MESSAGE_MAP()
};
// The second argument links this table to the base class's table. That link is how command 106,
// which RouteView itself does not list, is still found.
QFW_BEGIN_MESSAGE_MAP(RouteView, RouteViewBase)
    QFW_ON_COMMAND(100, &RouteView::OnCmd100)
QFW_END_MESSAGE_MAP()

class RouteFrame : public qfw::FrameWindow {
protected:
    // One handler serves three ids, since the test asks who handled a command and not which
    // command it was.
    void OnCmd() { g_calls.push_back("frame"); }
    QFW_DECLARE_MESSAGE_MAP()
};
QFW_BEGIN_MESSAGE_MAP(RouteFrame, qfw::FrameWindow)
    QFW_ON_COMMAND(100, &RouteFrame::OnCmd)
    QFW_ON_COMMAND(101, &RouteFrame::OnCmd)
    QFW_ON_COMMAND(102, &RouteFrame::OnCmd)
QFW_END_MESSAGE_MAP()

class RouteApp : public qfw::Application {
public:
    // The body runs after module_ has been constructed, so the address passed on is that of a
    // finished, empty module.
    RouteApp() : qfw::Application("qfw-route-test") { SetResourceModule(&module_); }

protected:
    void OnCmd() { g_calls.push_back("application"); }
    QFW_DECLARE_MESSAGE_MAP()

private:
    qfw::ResourceModule module_;
};
QFW_BEGIN_MESSAGE_MAP(RouteApp, qfw::Application)
    QFW_ON_COMMAND(100, &RouteApp::OnCmd)
    QFW_ON_COMMAND(101, &RouteApp::OnCmd)
    QFW_ON_COMMAND(102, &RouteApp::OnCmd)
    QFW_ON_COMMAND(103, &RouteApp::OnCmd)
QFW_END_MESSAGE_MAP()

TEST(MessageMaps, CommandsGoViewDocumentFrameApplication) {
    RouteApp app;
    app.AddDocTemplate(qfw::DocTemplate::Make<RouteDoc, RouteFrame, RouteView>(1));
    // Brings up the document with its view and frame; without them the commands would have no view
    // or document to go through.
    ASSERT_NE(app.OpenDocumentFile(""), nullptr);
    qfw::FrameWindow *frame = app.GetMainWnd();
    ASSERT_NE(frame, nullptr);

    const struct {
        int id;
        const char *handled_by;  // null: nobody
    } cases[] = {
        {100, "view"},         // every target has it: the view is asked first
        {101, "document"},     // not the view's
        {102, "frame"},        // neither the view's nor the document's
        {103, "application"},  // only the application's
        {106, "view base"},    // a base class's table
        {104, nullptr},        // nobody's
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        g_calls.clear();
        // With true as the last argument this is a probe: the return value tells whether a handler
        // exists, and the handler is not run. Its answer must match that of the real call below.
        EXPECT_EQ(frame->OnCmdMsg(c.id, qfw::kCommand, true), c.handled_by != nullptr);
        EXPECT_TRUE(g_calls.empty()) << "a probe ran a handler";
        EXPECT_EQ(frame->OnCmdMsg(c.id), c.handled_by != nullptr);
        if (c.handled_by != nullptr) {
            // Exactly one entry: the first target with a handler ends the search, so 100 stops at
            // the view and does not go on to the three others that list it.
            EXPECT_EQ(g_calls, std::vector<std::string>{c.handled_by});
        } else {
            EXPECT_TRUE(g_calls.empty());
        }
    }
    // A button click shares the command code; another notification code
    // of the same id does not reach a command handler.
    const int other_notification = qfw::kCommand + 1;
    g_calls.clear();
    // Command 103 was handled above with the plain command code, so the notification code alone
    // makes the difference here.
    EXPECT_FALSE(frame->OnCmdMsg(103, other_notification));
    EXPECT_TRUE(g_calls.empty());
    app.ExitInstance();
}

// ------------------------------------------------------------- resources

const unsigned char kBytes[] = {'a', 'b', 'c'};

TEST(Resources, FoundByIdAndTypeInFourSteps) {
    qfw::ResourceModule module;
    // Both entries use the same bytes with different lengths. The array has no terminating zero,
    // so the stored size is the one measure of where the data ends.
    module.resources = {{5, "DISP_INFO", kBytes, 3}, {6, "OTHER", kBytes, 2}};
    module.strings = {{7, "seven"}};

    const qfw::ResourceHandle found = qfw::FindResource(&module, 5, "DISP_INFO");
    ASSERT_TRUE(found);
    EXPECT_EQ(qfw::SizeofResource(&module, found), 3u);
    const qfw::LoadedResource loaded = qfw::LoadResource(&module, found);
    ASSERT_TRUE(loaded);
    // The pointers are compared, not the contents: locking must give the module's own bytes and
    // not a copy.
    EXPECT_EQ(qfw::LockResource(loaded), static_cast<const void *>(kBytes));
    qfw::FreeResource(loaded);

    // The type counts as much as the id.
    EXPECT_FALSE(qfw::FindResource(&module, 5, "OTHER"));
    EXPECT_FALSE(qfw::FindResource(&module, 6, "DISP_INFO"));
    EXPECT_FALSE(qfw::FindResource(&module, 8, "DISP_INFO"));
    // An empty handle may go through the remaining steps and yields size 0, an empty load and a
    // null pointer, so a failed search stays recognisable to the end.
    const qfw::ResourceHandle missing{};
    EXPECT_EQ(qfw::SizeofResource(&module, missing), 0u);
    EXPECT_FALSE(qfw::LoadResource(&module, missing));
    EXPECT_EQ(qfw::LockResource(qfw::LoadedResource{}), nullptr);

    ASSERT_NE(module.FindString(7), nullptr);
    EXPECT_EQ(module.FindString(7)->text, "seven");
    EXPECT_EQ(module.FindString(8), nullptr);
}

// ---------------------------------------------------------- file filters

TEST(FileFilters, AllFilesMatchesNamesWithoutADot) {
    // The pattern must not be taken literally: "*.*" asks for a dot and would shut out README and
    // Makefile.
    const std::vector<qfw::FileFilter> filters = qfw::ParseFileFilters("All Files (*.*)||");
    ASSERT_EQ(filters.size(), 1u);
    EXPECT_EQ(filters[0].label, "All Files (*.*)");
    for (const char *name : {"README", "a.txt", "archive.tar.gz", ".profile", "Makefile"})
        EXPECT_TRUE(filters[0].Matches(name)) << name;
}

TEST(FileFilters, ParsedAsLabelAndPatternPairs) {
    // A label without a pattern takes the one in its parentheses, and "*.*" becomes "*" either
    // way. Semicolons separate several patterns of one label, and the space after one is dropped;
    // an empty text gives no filters.
    const struct {
        const char *text;
        std::vector<qfw::FileFilter> filters;
    } cases[] = {
        {"All Files (*.*)||", {{"All Files (*.*)", {"*"}}}},
        {"All Files (*.*)|*.*||", {{"All Files (*.*)", {"*"}}}},
        {"Texts|*.txt; *.log|All|*||", {{"Texts", {"*.txt", "*.log"}}, {"All", {"*"}}}},
        {"", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(qfw::ParseFileFilters(c.text), c.filters) << c.text;

    const qfw::FileFilter texts{"Texts", {"*.txt", "*.log"}};
    EXPECT_TRUE(texts.Matches("a.log"));
    EXPECT_FALSE(texts.Matches("README"));
}

TEST(FileFilters, RealDialogShowsTheLabelAndListsEveryFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char *name : {"README", "notes.txt"}) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        // Opening for writing creates the file, and the QFile closes it at the end of the round.
        // Empty files are enough, as just the names are listed.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    qfw::OpenFileRequest request;
    request.filters = qfw::ParseFileFilters("All Files (*.*)||");
    request.initial_directory = dir.path().toStdString();
    // No parent is given, so the unique_ptr is the dialog's sole owner.
    std::unique_ptr<QFileDialog> dialog(qfw::NewQtOpenFileDialog(request, nullptr));

    // The filter shows under its label alone, in whichever list the
    // dialog offers its filters.
    EXPECT_EQ(dialog->nameFilters().size(), 1);
    QStringList shown;
    for (QComboBox *combo : dialog->findChildren<QComboBox *>())
        for (int i = 0; i < combo->count(); ++i)
            shown << combo->itemText(i);
    EXPECT_TRUE(shown.contains(QStringLiteral("All Files (*.*)"))) << shown.join('|').toStdString();
    // Qt name filters carry their pattern in parentheses after the label. Seeing "(*)" in a list
    // would mean that this added part is shown to the user.
    for (const QString &text : shown)
        EXPECT_FALSE(text.contains(QStringLiteral("(*)"))) << text.toStdString();
    EXPECT_TRUE(dialog->selectedFiles().isEmpty() ||
                QFileInfo(dialog->selectedFiles().constFirst()).isDir())
        << "no initial name";

    // This model is part of Qt's own widget dialog; a native dialog would have none to find.
    auto *model = dialog->findChild<QFileSystemModel *>();
    ASSERT_NE(model, nullptr);
    const QModelIndex root = model->index(dir.path());
    // QFileSystemModel reads folders in a background thread, so the rows turn up some time after
    // the index is asked for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return model->rowCount(root) == 2; }))
        << model->rowCount(root) << " files listed";
    for (const char *name : {"README", "notes.txt"}) {
        const QModelIndex file = model->index(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.isValid()) << name;
        // Being listed is not enough: the model can show names that fail the filter as disabled
        // rows, which could not be chosen.
        EXPECT_TRUE(model->flags(file) & Qt::ItemIsEnabled) << name;
    }
}

// ---------------------------------------------------------- lock keys

TEST(KeyState, KeyboardLampsFromTheLedFolder) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Imitates the Linux LED folder: one folder per lamp with a brightness file inside. The stream
    // is a temporary, so the file is closed and complete when the statement ends.
    const auto lamp = [&](const char *name, const char *brightness) {
        const std::filesystem::path folder = dir.path().toStdString() + "/" + name;
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "brightness") << brightness << "\n";
    };
    lamp("input3::capslock", "1");
    lamp("input3::numlock", "0");
    lamp("input7::numlock", "1");  // a second keyboard
    lamp("input3::scrolllock", "0");
    lamp("phy0-led", "1");  // not a keyboard lamp
    // Num lock counts as on because the second keyboard's lamp is lit, although the first one's is
    // dark.
    EXPECT_EQ(qfw::ReadKeyboardLeds(dir.path().toStdString()),
              (qfw::LockKeyState{true, true, false}));
    // A missing folder is no error; it gives the default state.
    EXPECT_EQ(qfw::ReadKeyboardLeds(dir.path().toStdString() + "/absent"), qfw::LockKeyState{});
}

// -------------------------------------------------------------- profile

class ProfileApp : public qfw::Application {
public:
    ProfileApp() : qfw::Application("qfw-profile-test") {}
};

TEST(Profile, RecentFilesKeptInTheUsersSettings) {
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    // Must come before the applications read their settings, as it does not affect QSettings
    // objects that already exist. It also keeps the test away from the real user's files.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
    const std::string profile =
        config.path().toStdString() + "/qfw-profile-test/qfw-profile-test.conf";
    {
        // The inner scope ends this application before the next one is made, so the list read
        // later has to come from the settings file.
        ProfileApp app;
        app.LoadStdProfileSettings(4);
        EXPECT_TRUE(app.GetRecentFiles().empty());
        app.ExitInstance();
        EXPECT_FALSE(std::filesystem::exists(profile)) << "nothing to keep, nothing written";

        app.LoadStdProfileSettings(4);
        for (const char *name : {"/d/1", "/d/2", "/d/3", "/d/4", "/d/5", "/d/3"})
            app.AddToRecentFileList(name);
        // Newest first and at most four. After /d/5 the list is 5, 4, 3, 2, with /d/1 pushed out;
        // adding /d/3 again moves it to the front instead of listing it twice.
        EXPECT_EQ(app.GetRecentFiles(), (std::vector<std::string>{"/d/3", "/d/5", "/d/4", "/d/2"}));
        // The file is there without a call to ExitInstance, so adding a name has already written
        // it.
        EXPECT_TRUE(std::filesystem::exists(profile));
    }
    ProfileApp again;
    again.LoadStdProfileSettings(4);
    EXPECT_EQ(again.GetRecentFiles(), (std::vector<std::string>{"/d/3", "/d/5", "/d/4", "/d/2"}));
    // A smaller limit keeps the newest names and cuts the list from its end.
    again.LoadStdProfileSettings(2);
    EXPECT_EQ(again.GetRecentFiles(), (std::vector<std::string>{"/d/3", "/d/5"}));
}

}  // namespace
