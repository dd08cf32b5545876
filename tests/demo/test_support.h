// Shared pieces of the demo's tests: the application under test with its
// file dialog and key states answered by the test, temporary folders for
// the profile and the current directory, and helpers to reach widgets and
// to act inside modal loops.
#ifndef DEMO_TEST_SUPPORT_H
#define DEMO_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QWidget>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qfw/dialog.h"
#include "qfw/file_dialog.h"
#include "qfw/key_state.h"
#include "qfw/qt_bridge.h"
#include "qfw/resources.h"
#include "sqz_app.h"

class QMainWindow;
class QPlainTextEdit;
class QStatusBar;

namespace demo_test {

// Answers open-file dialogs from a queue and keeps every request.
class FakeFileDialog : public qfw::FileDialogProvider {
public:
    std::optional<std::string> GetOpenFileName(const qfw::OpenFileRequest &request,
                                               qfw::Window *owner) override;
    std::deque<std::optional<std::string>> answers;
    std::vector<qfw::OpenFileRequest> requests;
};

class FakeKeyState : public qfw::KeyStateSource {
public:
    qfw::LockKeyState Read() override { return state; }
    qfw::LockKeyState state;
};

// The working directory and profile folder of one test, both fresh and
// removed afterwards, and the fakes installed.
class DemoTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the program as main() would, minus the message loop; with a
    // module given, the program's resources are replaced by it.
    CSqzApp &StartApp(const qfw::ResourceModule *resources = nullptr);
    void StopApp();

    QMainWindow *MainWindow() const;
    QPlainTextEdit *ViewEdit() const;
    QStatusBar *StatusBarWidget() const;

    // A file in the working directory.
    std::string WriteFile(const std::string &name, const std::string &content) const;
    // Names in the working directory and the temporary folder.
    std::vector<std::string> ListWorkDir() const;

    QTemporaryDir work_dir_;
    QTemporaryDir config_dir_;
    FakeFileDialog file_dialog_;
    FakeKeyState key_state_;
    std::unique_ptr<CSqzApp> app_;

private:
    QString old_cwd_;
};

// The widget of a dialog's control, as type T; null when it is not one.
template <class T>
T *Control(const qfw::Window &dialog, int id) {
    const qfw::Window *item = dialog.GetDlgItem(id);
    return item != nullptr ? qobject_cast<T *>(qfw::QtWidget(*item)) : nullptr;
}

// Arranges for `step` to run on the next modal dialog, from inside its
// loop, once it is up.  If the step leaves it open, it is closed and the
// test fails.
void WhenModal(std::function<void(QWidget *)> step);

// The bytes of a file; empty when it cannot be read.
std::string ReadFile(const std::string &path);

// A fixture of tests/demo/data.
std::string DataFile(const std::string &name);

// A file of the program's source folder (demo/), byte for byte.
std::string SourceFile(const std::string &relative);

}  // namespace demo_test

#endif
