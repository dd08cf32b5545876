// The open-file dialog: filters as the program writes them, and the real
// dialog that answers when no test does.
#include "qfw/file_dialog.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <fnmatch.h>

#include <filesystem>
#include <memory>
#include <system_error>

#include "qfw/ids.h"
#include "qfw/qt_bridge.h"
#include "qfw/window.h"
#include "qt_util.h"
#include "window_impl.h"

namespace qfw {

namespace {

std::string Trim(std::string_view s) {
    const size_t first = s.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    const size_t last = s.find_last_not_of(' ');
    return std::string(s.substr(first, last - first + 1));
}

class QtFileDialogProvider : public FileDialogProvider {
public:
    std::optional<std::string> GetOpenFileName(const OpenFileRequest &request,
                                               Window *owner) override {
        QWidget *parent = owner != nullptr ? QtWidget(*owner) : nullptr;
        std::unique_ptr<QFileDialog> dialog(NewQtOpenFileDialog(request, parent));
        const int result = dialog->exec();
        // The activation goes back to the owner, as after any dialog.
        if (parent != nullptr && parent->isVisible())
            parent->activateWindow();
        if (result != QDialog::Accepted || dialog->selectedFiles().isEmpty())
            return std::nullopt;
        const QByteArray path = QFile::encodeName(dialog->selectedFiles().constFirst());
        return std::string(path.constData(), static_cast<size_t>(path.size()));
    }
};

FileDialogProvider *g_provider = nullptr;

}  // namespace

bool FileFilter::Matches(std::string_view file_name) const {
    const std::string name(file_name);
    for (const std::string &pattern : patterns)
        if (fnmatch(pattern.c_str(), name.c_str(), 0) == 0)
            return true;
    return false;
}

std::vector<FileFilter> ParseFileFilters(std::string_view filter) {
    std::vector<std::string> fields;
    size_t start = 0;
    while (start <= filter.size()) {
        const size_t bar = filter.find('|', start);
        const size_t end = bar == std::string_view::npos ? filter.size() : bar;
        fields.emplace_back(filter.substr(start, end - start));
        if (bar == std::string_view::npos)
            break;
        start = bar + 1;
    }
    std::vector<FileFilter> filters;
    for (size_t i = 0; i < fields.size(); i += 2) {
        if (fields[i].empty())
            break;  // "||" ends the list
        FileFilter f{fields[i], {}};
        const std::string patterns = i + 1 < fields.size() ? fields[i + 1] : std::string();
        size_t p = 0;
        while (p <= patterns.size()) {
            const size_t semi = patterns.find(';', p);
            const size_t e = semi == std::string::npos ? patterns.size() : semi;
            const std::string one = Trim(std::string_view(patterns).substr(p, e - p));
            // "*.*" stands for every file, names without a dot included;
            // the pattern that says so here is "*".
            if (one == "*.*")
                f.patterns.emplace_back(1, '*');
            else if (!one.empty())
                f.patterns.push_back(one);
            if (semi == std::string::npos)
                break;
            p = semi + 1;
        }
        if (f.patterns.empty())
            f.patterns.push_back("*");
        filters.push_back(std::move(f));
    }
    return filters;
}

QFileDialog *NewQtOpenFileDialog(const OpenFileRequest &request, QWidget *parent) {
    const QString title = request.title.empty() ? QStringLiteral("Open") : ToQ(request.title);
    const QString folder =
        request.initial_directory.empty() ? QDir::currentPath() : ToQ(request.initial_directory);
    auto *dialog = new QFileDialog(parent, title, folder);
    // Qt's own dialog, so that the filters show exactly the labels given.
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode((request.flags & kOfnFileMustExist) ? QFileDialog::ExistingFile
                                                            : QFileDialog::AnyFile);
    if (!request.default_extension.empty())
        dialog->setDefaultSuffix(ToQ(request.default_extension));
    // Qt reads a filter's patterns from the parentheses that end it, and
    // with HideNameFilterDetails shows only what stands before them.  Each
    // filter therefore goes in as its label followed by its patterns in
    // parentheses, "All Files (*.*) (*)", and shows as its label alone,
    // "All Files (*.*)", while it lists every file.
    QStringList qt_filters;
    for (const FileFilter &filter : request.filters) {
        QStringList patterns;
        for (const std::string &p : filter.patterns)
            patterns << ToQ(p);
        qt_filters << ToQ(filter.label) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                          QLatin1Char(')');
    }
    dialog->setOption(QFileDialog::HideNameFilterDetails, true);
    if (!qt_filters.isEmpty())
        dialog->setNameFilters(qt_filters);
    if (!request.initial_name.empty())
        dialog->selectFile(ToQ(request.initial_name));
    return dialog;
}

void SetFileDialogProvider(FileDialogProvider *provider) { g_provider = provider; }

FileDialogProvider &GetFileDialogProvider() {
    static QtFileDialogProvider real;
    return g_provider != nullptr ? *g_provider : real;
}

FileDialog::FileDialog(bool open_file_dialog, std::string_view default_extension,
                       std::string_view file_name, unsigned flags, std::string_view filter,
                       Window *parent)
    : parent_(parent) {
    (void)open_file_dialog;  // the program has no save dialog
    request_.initial_name = std::string(file_name);
    request_.default_extension = std::string(default_extension);
    request_.filters = ParseFileFilters(filter);
    request_.flags = flags;
    std::error_code ec;
    const auto cwd = std::filesystem::current_path(ec);
    if (!ec)
        request_.initial_directory = cwd.string();
}

int FileDialog::DoModal() {
    const std::optional<std::string> chosen = GetFileDialogProvider().GetOpenFileName(request_, parent_);
    if (!chosen || chosen->empty())
        return IDCANCEL;
    path_ = *chosen;
    return IDOK;
}

}  // namespace qfw
