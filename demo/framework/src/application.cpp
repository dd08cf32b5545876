// The application object, its profile and the program's entry.
#include "qfw/application.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>
#include <filesystem>
#include <system_error>

#include "qfw/doc_template.h"
#include "qfw/document.h"
#include "qfw/file_dialog.h"
#include "qfw/frame.h"
#include "qfw/ids.h"
#include "qfw/resources.h"
#include "qt_util.h"
#include "window_impl.h"

namespace qfw {

namespace {
// Set by the Application constructor and cleared by its destructor; null outside that span, so
// users of GetApp() test it.
Application *g_app = nullptr;

const char kRecentGroup[] = "Recent File List";
}  // namespace

Application *GetApp() { return g_app; }

Application::Application(std::string app_name) : app_name_(std::move(app_name)) { g_app = this; }

Application::~Application() {
    // The templates go while GetApp() still returns this object, so whatever their teardown runs
    // can still reach the application.
    templates_.clear();
    // A later Application takes over the pointer, and destroying an earlier one must not clear it.
    if (g_app == this)
        g_app = nullptr;
}

QFW_BEGIN_MESSAGE_MAP(Application, CommandTarget)
    QFW_ON_COMMAND(ID_APP_EXIT, &Application::OnAppExit)
QFW_END_MESSAGE_MAP()

bool Application::InitInstance() { return true; }

int Application::Run() { return QApplication::exec(); }

// AppMain calls this even when InitInstance failed, while its QApplication is still alive.
int Application::ExitInstance() {
    SaveStdProfileSettings();
    // Windows go before the window system does.
    for (auto &t : templates_)
        t->CloseAll();
    return 0;
}

// The frame belongs to the first template added, so this is null until a template is registered.
FrameWindow *Application::GetMainWnd() const {
    return templates_.empty() ? nullptr : templates_.front()->GetFrame();
}

// Dialog::Build reads these colours while it creates a dialog, so a change reaches dialogs built
// afterwards, not one already open.
void Application::SetDialogBkColor(Color background, Color text) {
    dialog_background_ = background;
    dialog_text_ = text;
}

namespace {

// QSettings keeps a user's settings of an organisation and an application
// in <config folder>/<organisation>/<application>.conf, the config folder
// being $XDG_CONFIG_HOME or ~/.config; the program's name serves as both.
class Profile : public QSettings {
public:
    explicit Profile(const std::string &app_name)
        : QSettings(QSettings::NativeFormat, QSettings::UserScope, ToQ(app_name), ToQ(app_name)) {}
};

}  // namespace

void Application::LoadStdProfileSettings(int max_recent_files) {
    // A limit of 0, which negative values become, turns the list off: saving and adding then
    // return at once.
    max_recent_files_ = max_recent_files < 0 ? 0 : max_recent_files;
    recent_files_.clear();
    if (max_recent_files_ == 0)
        return;
    Profile settings(app_name_);
    settings.beginGroup(QLatin1String(kRecentGroup));
    // Keys count from 1 and missing ones are skipped: with only File1 and File3 stored, the list
    // holds two entries, and the next save writes them as File1 and File2.
    for (int i = 1; i <= max_recent_files_; ++i) {
        const QString file = settings.value(QStringLiteral("File%1").arg(i)).toString();
        if (!file.isEmpty())
            recent_files_.push_back(FromQ(file));
    }
}

void Application::SaveStdProfileSettings() {
    if (max_recent_files_ == 0)
        return;
    Profile settings(app_name_);
    // Nothing to keep: leave no file behind.
    if (recent_files_.empty() && !QFileInfo::exists(settings.fileName()))
        return;
    settings.beginGroup(QLatin1String(kRecentGroup));
    // An empty key removes everything in the current group. Without this, a list that shrank from
    // five entries to three would leave the old File4 and File5 behind.
    settings.remove(QString());
    for (size_t i = 0; i < recent_files_.size(); ++i)
        settings.setValue(QStringLiteral("File%1").arg(i + 1), ToQ(recent_files_[i]));
    settings.endGroup();
    settings.sync();
}

void Application::AddToRecentFileList(const std::string &path) {
    if (max_recent_files_ == 0)
        return;
    std::error_code ec;
    // The path is made absolute so that it still works from another working directory, and
    // normalised as text so that /a/x/../b and /a/b count as one entry. Symbolic links are not
    // resolved.
    std::string full = std::filesystem::absolute(path, ec).lexically_normal().string();
    if (ec)
        full = path;
    // Removing the path first moves a known file to the front instead of listing it twice. With a
    // limit of 3, adding c to a, b, c gives c, a, b; adding d then gives d, c, a.
    std::erase(recent_files_, full);
    recent_files_.insert(recent_files_.begin(), full);
    if (recent_files_.size() > static_cast<size_t>(max_recent_files_))
        recent_files_.resize(static_cast<size_t>(max_recent_files_));
    SaveStdProfileSettings();
}

void Application::AddDocTemplate(std::unique_ptr<DocTemplate> doc_template) {
    templates_.push_back(std::move(doc_template));
}

DocTemplate *Application::GetDocTemplate() const {
    return templates_.empty() ? nullptr : templates_.front().get();
}

// An empty path, as OnFileNew passes, asks for a new document: it skips the file check and never
// enters the recent list. Null means no template, a refused path or a template that returned no
// document.
Document *Application::OpenDocumentFile(const std::string &path) {
    DocTemplate *t = GetDocTemplate();
    if (t == nullptr)
        return nullptr;
    if (!path.empty()) {
        // The document reads nothing, but a name that is no file is refused
        // rather than shown as if it were open.
        std::error_code ec;
        const auto status = std::filesystem::status(path, ec);
        std::string reason;
        if (ec)
            reason = ec.message();
        else if (!std::filesystem::is_regular_file(status))
            reason = "not a regular file";
        if (!reason.empty()) {
            QString text = ToQ(LoadString(IDS_OPEN_FAILED));
            if (text.isEmpty())
                text = QStringLiteral("Cannot open %1: %2.");
            // The two-argument arg() fills both places in one pass, so a path that itself contains
            // %2 is shown unchanged.
            MessageBox(FromQ(text.arg(ToQ(path), ToQ(reason))));
            return nullptr;
        }
    }
    Document *doc = t->OpenDocumentFile(path);
    if (doc != nullptr && !path.empty())
        AddToRecentFileList(path);
    return doc;
}

void Application::OnFileNew() { OpenDocumentFile(std::string()); }

void Application::OnFileOpen() {
    FileDialog dialog(true, "", "", kOfnHideReadOnly | kOfnFileMustExist, "All Files (*.*)||",
                      GetMainWnd());
    if (dialog.DoModal() == IDOK)
        OpenDocumentFile(dialog.GetPathName());
}

// Exit goes through the main frame's Close when there is one; only without a frame is the event
// loop told to quit directly.
void Application::OnAppExit() {
    if (FrameWindow *frame = GetMainWnd())
        frame->Close();
    else
        QCoreApplication::quit();
}

void MessageBox(const std::string &text) {
    QWidget *owner = nullptr;
    std::string title;
    if (Application *app = GetApp()) {
        if (FrameWindow *frame = app->GetMainWnd())
            owner = frame->impl().widget;
        title = LoadString(IDS_APP_TITLE);
    }
    QMessageBox box(QMessageBox::Warning, ToQ(title), ToQ(text), QMessageBox::Ok, owner);
    box.exec();
    if (owner != nullptr && owner->isVisible())
        owner->activateWindow();
}

// The program must have constructed its Application before this call; otherwise the result is 1.
int AppMain(int argc, char **argv) {
    QApplication qt_app(argc, argv);
    Application *app = GetApp();
    if (app == nullptr)
        return 1;
    QApplication::setApplicationName(ToQ(app->GetAppName()));
    QGuiApplication::setDesktopFileName(ToQ(app->GetAppName()));
    int code = 1;
    if (app->InitInstance())
        code = app->Run();
    const int exit_code = app->ExitInstance();
    // A non-zero code from the run wins: 2 and 3 give 2, while 0 and 3 give 3. A failed
    // InitInstance leaves 1.
    return code != 0 ? code : exit_code;
}

}  // namespace qfw
