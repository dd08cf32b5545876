// Windows and controls as the program sees them: a handle on an on-screen
// object with a text, an identifier, an enabled and a visible state, and
// children found by identifier.  The framework creates and owns the
// on-screen objects; a Window only refers to one.
#ifndef QFW_WINDOW_H
#define QFW_WINDOW_H

#include <memory>
#include <string>
#include <string_view>

#include "qfw/message_map.h"

namespace qfw {

class Window : public CommandTarget {
public:
    Window();
    ~Window() override;

    // True while the window exists on screen.
    bool IsCreated() const;

    // Texts are UTF-8.  Multi-line edits take and give CR LF line ends.
    void SetWindowText(std::string_view text);
    std::string GetWindowText() const;

    void EnableWindow(bool enable = true);
    bool IsWindowEnabled() const;
    void ShowWindow(bool show);
    bool IsWindowVisible() const;
    void SetFocus();
    // Paints now what of the window waits to be painted, for work that
    // changes it without returning to the message loop.
    void UpdateWindow();

    // The control identifier the window was created with.
    int GetDlgCtrlID() const;

    // Children created by the framework (a dialog's controls), by id.
    Window *GetDlgItem(int id) const;
    template <class T>
    T *GetDlgItemAs(int id) const { return dynamic_cast<T *>(GetDlgItem(id)); }
    void SetDlgItemText(int id, std::string_view text);
    std::string GetDlgItemText(int id) const;

    struct Impl;
    Impl &impl() const { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

// An edit control, single- or multi-line.
class Edit : public Window {
public:
    void SetReadOnly(bool read_only = true);
    bool IsReadOnly() const;
    void Copy();
    void Cut();
    void Paste();
    void Undo();
};

// A list box.
class ListBox : public Window {
public:
    int AddString(std::string_view text);  // returns the new line's index
    void ResetContent();
    int GetCount() const;
    // Selects a line (-1: none) and scrolls it into view.
    void SetCurSel(int index);
    int GetCurSel() const;
    std::string GetText(int index) const;
};

// Shows the busy cursor while it lives.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

}  // namespace qfw

#endif
