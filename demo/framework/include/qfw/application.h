// The application object: one per program, reached with GetApp().  It runs
// the program's InitInstance, the message loop and ExitInstance, owns the
// document templates and the profile settings, and handles the commands
// nobody else does.
#ifndef QFW_APPLICATION_H
#define QFW_APPLICATION_H

#include <memory>
#include <string>
#include <vector>

#include "qfw/message_map.h"

namespace qfw {

class DocTemplate;
class Document;
class FrameWindow;
struct ResourceModule;

struct Color {
    unsigned char red, green, blue;
    bool operator==(const Color &) const = default;
};

class Application : public CommandTarget {
public:
    // app_name names the profile folder and file and the desktop entry.
    explicit Application(std::string app_name);
    ~Application() override;

    virtual bool InitInstance();
    // The message loop; returns the exit code.
    virtual int Run();
    virtual int ExitInstance();

    const std::string &GetAppName() const { return app_name_; }
    FrameWindow *GetMainWnd() const;

    void SetResourceModule(const ResourceModule *module) { resources_ = module; }
    const ResourceModule *GetResourceModule() const { return resources_; }

    // Colours of every dialog's background and text.
    void SetDialogBkColor(Color background = {192, 192, 192}, Color text = {0, 0, 0});
    Color GetDialogBkColor() const { return dialog_background_; }
    Color GetDialogTextColor() const { return dialog_text_; }

    // Reads the user's profile, <app name>/<app name>.conf in the folder
    // for settings ($XDG_CONFIG_HOME, else ~/.config), with a recent-file
    // list of this length.
    void LoadStdProfileSettings(int max_recent_files = 4);
    void SaveStdProfileSettings();
    const std::vector<std::string> &GetRecentFiles() const { return recent_files_; }
    // Puts the path first in the list, and saves the profile.
    void AddToRecentFileList(const std::string &path);

    void AddDocTemplate(std::unique_ptr<DocTemplate> doc_template);
    DocTemplate *GetDocTemplate() const;
    Document *OpenDocumentFile(const std::string &path);

    // Standard command handlers.
    void OnFileNew();
    void OnFileOpen();
    void OnAppExit();

protected:
    QFW_DECLARE_MESSAGE_MAP()

private:
    std::string app_name_;
    const ResourceModule *resources_ = nullptr;
    Color dialog_background_{192, 192, 192};
    Color dialog_text_{0, 0, 0};
    int max_recent_files_ = 0;
    std::vector<std::string> recent_files_;
    std::vector<std::unique_ptr<DocTemplate>> templates_;
};

// The application object that exists now; null when there is none.
Application *GetApp();

// Shows a message box with an OK button, owned by the main window.
void MessageBox(const std::string &text);

// The program's entry: sets up the window system for the one Application
// object, then InitInstance, Run and ExitInstance.  Returns the exit code.
int AppMain(int argc, char **argv);

}  // namespace qfw

#endif
