// The common open-file dialog, behind an interface that tests answer.
#ifndef QFW_FILE_DIALOG_H
#define QFW_FILE_DIALOG_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qfw {

class Window;

// One filter: its label as shown and its name patterns ('*', '?').  The
// pattern "*.*" means every file, names without a dot included, and so
// does an empty pattern.
struct FileFilter {
    std::string label;
    std::vector<std::string> patterns;
    bool Matches(std::string_view file_name) const;
    bool operator==(const FileFilter &) const = default;
};

// "Label|patterns|Label|patterns||"; patterns separated by ';'.
std::vector<FileFilter> ParseFileFilters(std::string_view filter);

enum FileDialogFlags : unsigned {
    kOfnHideReadOnly = 1u,      // no read-only check box
    kOfnOverwritePrompt = 2u,   // save dialogs: confirm replacing a file
    kOfnFileMustExist = 4u,
};

struct OpenFileRequest {
    std::string title;            // empty: "Open"
    std::string initial_name;     // empty: none
    std::string default_extension;
    std::vector<FileFilter> filters;
    unsigned flags = 0;
    std::string initial_directory;  // the current directory
};

// Shows an open-file dialog; the chosen full path, or nothing on cancel.
class FileDialogProvider {
public:
    virtual ~FileDialogProvider() = default;
    virtual std::optional<std::string> GetOpenFileName(const OpenFileRequest &request,
                                                       Window *owner) = 0;
};

// Replaces the real dialog (null restores it).
void SetFileDialogProvider(FileDialogProvider *provider);
FileDialogProvider &GetFileDialogProvider();

class FileDialog {
public:
    // Only open dialogs exist; open_file_dialog must be true.
    FileDialog(bool open_file_dialog, std::string_view default_extension,
               std::string_view file_name, unsigned flags, std::string_view filter,
               Window *parent = nullptr);

    // IDOK when a file was chosen, IDCANCEL otherwise.
    int DoModal();
    std::string GetPathName() const { return path_; }
    const OpenFileRequest &GetRequest() const { return request_; }

private:
    OpenFileRequest request_;
    Window *parent_;
    std::string path_;
};

}  // namespace qfw

#endif
