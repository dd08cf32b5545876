/*
 * Runs the demo application inside the test process and gives tests a way to its widgets. SetUp
 * enters a temporary folder and installs the fakes before StartApp creates the application, so
 * startup already meets the test's settings, dialog answers and key states. The accessors look
 * widgets up from the current main window at each call and give null when a link is absent. A test
 * that opens a dialog calls WhenModal first, because the opening call stays in the dialog's own
 * loop.
 */
#include "test_support.h"

#include <QDir>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QSettings>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "qfw/application.h"
#include "qfw/frame.h"
#include "sqz_app.h"

namespace demo_test {

std::optional<std::string> FakeFileDialog::GetOpenFileName(const qfw::OpenFileRequest &request,
                                                           qfw::Window *) {
    requests.push_back(request);
    // A request past the last queued answer gets the same result as a queued nullopt, and is still
    // recorded.
    if (answers.empty())
        return std::nullopt;
    std::optional<std::string> answer = answers.front();
    answers.pop_front();
    return answer;
}

void DemoTest::SetUp() {
    ASSERT_TRUE(work_dir_.isValid());
    ASSERT_TRUE(config_dir_.isValid());
    setenv("XDG_CONFIG_HOME", config_dir_.path().toLocal8Bit().constData(), 1);
    // QSettings reads XDG_CONFIG_HOME once per process.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config_dir_.path());
    old_cwd_ = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(work_dir_.path()));
    qfw::SetFileDialogProvider(&file_dialog_);
    qfw::SetKeyStateSource(&key_state_);
}

void DemoTest::TearDown() {
    // The application shuts down while the fakes and the working directory it ran with are still
    // in place.
    StopApp();
    qfw::SetFileDialogProvider(nullptr);
    qfw::SetKeyStateSource(nullptr);
    QDir::setCurrent(old_cwd_);
}

// A second call replaces the running application, so a reference from an earlier call is no longer
// valid. The resource module is set before InitInstance so that startup already uses it.
CSqzApp &DemoTest::StartApp(const qfw::ResourceModule *resources) {
    StopApp();
    app_ = std::make_unique<CSqzApp>();
    if (resources != nullptr)
        app_->SetResourceModule(resources);
    EXPECT_TRUE(app_->InitInstance());
    if (QMainWindow *main = MainWindow()) {
        EXPECT_TRUE(QTest::qWaitForWindowActive(main));
    }
    return *app_;
}

void DemoTest::StopApp() {
    if (app_) {
        app_->ExitInstance();
        app_.reset();
    }
}

QMainWindow *DemoTest::MainWindow() const {
    if (!app_ || app_->GetMainWnd() == nullptr)
        return nullptr;
    return qobject_cast<QMainWindow *>(qfw::QtWidget(*app_->GetMainWnd()));
}

QPlainTextEdit *DemoTest::ViewEdit() const {
    QMainWindow *main = MainWindow();
    return main != nullptr ? qobject_cast<QPlainTextEdit *>(main->centralWidget()) : nullptr;
}

QStatusBar *DemoTest::StatusBarWidget() const {
    QMainWindow *main = MainWindow();
    return main != nullptr ? main->findChild<QStatusBar *>() : nullptr;
}

std::string DemoTest::WriteFile(const std::string &name, const std::string &content) const {
    const std::string path = work_dir_.filePath(QString::fromStdString(name)).toStdString();
    std::ofstream out(path, std::ios::binary);
    out << content;
    return path;
}

std::vector<std::string> DemoTest::ListWorkDir() const {
    std::vector<std::string> names;
    for (const QString &name :
         QDir(work_dir_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                          QDir::Name))
        names.push_back(name.toStdString());
    return names;
}

void WhenModal(std::function<void(QWidget *)> step) {
    // Parented to the application: the loop that would run deleteLater
    // may be gone by then.
    auto *timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(10);
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, step, tries] {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible()) {
            // At one try per 10 ms, the 501st try without a visible dialog, after about five
            // seconds, reports the failure and ends the polling.
            if (++*tries > 500) {
                timer->stop();
                timer->deleteLater();
                ADD_FAILURE() << "no modal dialog came up";
            }
            return;
        }
        // Stopping before the step keeps it to a single run, even if the step runs an event loop
        // of its own.
        timer->stop();
        timer->deleteLater();
        step(modal);
        // The pointers are compared before modal is used, since the step may have closed and
        // deleted the dialog.
        if (QApplication::activeModalWidget() == modal && modal->isVisible()) {
            ADD_FAILURE() << "the step left the dialog open";
            modal->close();
        }
    });
    timer->start();
}

std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string DataFile(const std::string &name) { return std::string(DEMO_TEST_DATA_DIR) + "/" + name; }

std::string SourceFile(const std::string &relative) {
    return ReadFile(std::string(DEMO_SOURCE_DIR) + "/" + relative);
}

}  // namespace demo_test
