// Frame windows: the main window with its menu bar built from the menu
// resource, its accelerator table, its icon and title, and the status bar.
#ifndef QFW_FRAME_H
#define QFW_FRAME_H

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "qfw/ids.h"
#include "qfw/resources.h"
#include "qfw/window.h"

namespace qfw {

class View;
class StatusBar;
struct CreateContext;

class FrameWindow : public Window {
public:
    FrameWindow();
    ~FrameWindow() override;

    // Creates the window from the resources under resource_id (menu,
    // accelerators, icon; the title is the string of that id) and runs
    // OnCreate.  False when either fails; the window is gone then.
    bool LoadFrame(int resource_id, const CreateContext *context = nullptr);

    View *GetActiveView() const { return active_view_; }
    void SetActiveView(View *view) { active_view_ = view; }

    // The text of the status bar's message pane.
    void SetMessageText(std::string_view text);
    void SetMessageText(int string_id);
    StatusBar *GetStatusBar() const { return status_bar_; }

    // "document title - application title".
    void UpdateFrameTitle(const std::string &document_title);

    // Shows the frame.
    void ActivateFrame();
    // Asks the frame to close, as its close box does.
    void Close();

    // View, then the frame itself, then the application.
    bool OnCmdMsg(int id, int code = kCommand, bool probe_only = false) override;

protected:
    // Runs after the window exists and before it is shown; the base creates
    // the view.  Returns 0, or -1 to fail the creation.
    virtual int OnCreate();
    // The close box; the base hides the frame and, when it is the main
    // window, ends the message loop.
    virtual void OnClose();

private:
    friend class StatusBar;
    friend struct FrameAccess;
    const CreateContext *context_ = nullptr;
    View *active_view_ = nullptr;
    StatusBar *status_bar_ = nullptr;
    std::string app_title_;
    int resource_id_ = 0;
    bool closed_ = false;
};

// A status bar: the message pane and indicator panes.  An indicator shows
// its string-table text while its key state is on.
class StatusBar : public Window {
public:
    StatusBar();
    ~StatusBar() override;

    // Creates the bar at the bottom of the frame.
    bool Create(FrameWindow *parent, int id = IDW_STATUS_BAR);
    // Pane ids: ID_SEPARATOR for the message pane, ID_INDICATOR_* for the
    // lock-key indicators.  False when the bar does not exist yet.
    bool SetIndicators(const int *ids, int count);

    int GetPaneCount() const;
    int GetItemID(int index) const;
    std::string GetPaneText(int index) const;
    void SetPaneText(int index, std::string_view text);

    // Reads the key states again.
    void UpdateIndicators();

private:
    struct Panes;
    std::unique_ptr<Panes> panes_;
    FrameWindow *frame_ = nullptr;
};

}  // namespace qfw

#endif
