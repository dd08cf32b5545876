// Modal dialogs built from dialog templates.
//
// Positions and sizes in a template are dialog units, which follow the
// dialog font: a horizontal unit is a quarter of the font's average
// character width, a vertical unit an eighth of its height.  The average
// width is that of the 52 letters A-Z a-z, rounded as (w / 26 + 1) / 2.
#ifndef QFW_DIALOG_H
#define QFW_DIALOG_H

#include <chrono>
#include <string>

#include "qfw/window.h"

namespace qfw {

struct ResourceModule;
struct DialogTemplate;

struct BaseUnits {
    int cx;  // average character width in pixels
    int cy;  // character height in pixels
};

struct PixelRect {
    int x, y, cx, cy;
    bool operator==(const PixelRect &) const = default;
};

// a * b / c rounded to the nearest integer, halves away from zero; -1 when
// c is 0.
int MulDiv(int a, int b, int c);

// The average character width from the pixel width of "A..Za..z".
int AverageCharWidth(int width_of_52_letters);

// Converts a rectangle in dialog units; each of the four values converts on
// its own, so the right edge is x and cx converted apart and added, which
// can be a pixel off x + cx converted as one.
PixelRect DialogUnitsToPixels(int x, int y, int cx, int cy, BaseUnits base);

// Argument of DoDataExchange: which way the data goes.
struct DataExchange {
    bool save_and_validate;  // true: controls to members
};

class Dialog : public Window {
public:
    // The template is looked up in the application's resource module, or
    // in `module` when one is given.  With no parent the dialog is owned by
    // the application's main window, when there is one.
    explicit Dialog(int template_id, Window *parent = nullptr,
                    const ResourceModule *module = nullptr);
    ~Dialog() override;

    // Builds the dialog, initialises it and runs it until EndDialog; the
    // dialog is destroyed before this returns.  Returns the code given to
    // EndDialog, or -1 when the dialog could not be built.
    virtual int DoModal();

    // Builds the dialog, initialises it and shows it without a modal loop;
    // EndDialog then hides it.  False when it could not be built.
    bool Create();

    void EndDialog(int result);
    int GetResult() const { return result_; }
    int GetTemplateId() const { return template_id_; }

    // The base units the template's font gave this dialog.
    BaseUnits GetBaseUnits() const;

    // Moves the data between the controls and the members.
    bool UpdateData(bool save_and_validate = true);

    // Busy: work that holds the dialog without returning to the message
    // loop, such as a long computation behind a button.  While busy the
    // dialog cannot be ended by Exit, Escape or the close box, and no other
    // control takes the focus when the work disables the focused one.  When
    // the work ends, the keyboard and mouse input that arrived meanwhile is
    // dropped: the user saw no answer to it, and it would otherwise act on
    // controls that were disabled when it was made.  The focus then goes
    // back to the control that had it, or to the first tab stop.  The calls
    // nest; only the outermost counts.
    void BeginBusy();
    void EndBusy();
    bool IsBusy() const { return busy_ > 0; }

    // For busy work that runs long: call it as often as convenient (it
    // returns at once when it last ran less than kBusyPumpInterval ago).
    // It delivers what the window system and the program have queued, so
    // that windows repaint when uncovered, the window manager's checks that
    // the program is alive are answered and timers run; keyboard and mouse
    // input is dropped, and the close box refused, as while busy.  Does
    // nothing when the dialog is not busy.
    void PumpBusyMessages();
    static constexpr std::chrono::milliseconds kBusyPumpInterval{20};

    // Busy for as long as it lives.
    class BusyScope {
    public:
        explicit BusyScope(Dialog &dialog) : dialog_(dialog) { dialog_.BeginBusy(); }
        ~BusyScope() { dialog_.EndBusy(); }
        BusyScope(const BusyScope &) = delete;
        BusyScope &operator=(const BusyScope &) = delete;

    private:
        Dialog &dialog_;
    };

protected:
    // Runs DoDataExchange towards the controls.  Returning true gives the
    // focus to the first tab stop; false means the handler placed it.
    virtual bool OnInitDialog();
    virtual void DoDataExchange(DataExchange &dx);
    virtual void OnOK();
    virtual void OnCancel();

    QFW_DECLARE_MESSAGE_MAP()

private:
    bool Build();
    void Destroy();

    int template_id_;
    Window *parent_;
    const ResourceModule *module_;
    int result_ = 0;
    bool modal_ = false;
    bool ended_ = false;
    int busy_ = 0;
    Window *busy_focus_ = nullptr;  // the control that had the focus
    std::chrono::steady_clock::time_point last_pump_{};  // while busy; none yet
};

}  // namespace qfw

#endif
