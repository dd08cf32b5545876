// Frame windows: menu bar, accelerators, status bar and command routing.
#include "qfw/frame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QScreen>
#include <QShortcut>
#include <QStatusTipEvent>
#include <QStatusBar>
#include <QTimer>
#include <functional>

#include "qfw/application.h"
#include "qfw/doc_template.h"
#include "qfw/document.h"
#include "qfw/key_state.h"
#include "qt_util.h"
#include "window_impl.h"

namespace qfw {

// Gives FrameWidget, in the unnamed namespace below, a way to the frame's OnClose and closed_.
struct FrameAccess {
    static void Close(FrameWindow &frame) { frame.OnClose(); }
    static bool IsClosed(const FrameWindow &frame) { return frame.closed_; }
};

namespace {

// The Qt side of a frame: sends status tips to the message pane and turns a close request into the
// frame's OnClose.
class FrameWidget : public QMainWindow {
public:
    explicit FrameWidget(FrameWindow *owner) : owner_(owner) {}

protected:
    bool event(QEvent *event) override {
        // The prompt of the menu item under the pointer or the keyboard,
        // which Qt sends from the actions' status tips; none means idle.
        if (event->type() == QEvent::StatusTip) {
            const QString tip = static_cast<QStatusTipEvent *>(event)->tip();
            if (tip.isEmpty())
                owner_->SetMessageText(IDS_IDLE_MESSAGE);
            else
                owner_->SetMessageText(FromQ(tip));
            // Passed on, the tip would be shown by QMainWindow as a temporary message, which
            // covers the bar's ordinary widgets, the message pane among them.
            return true;
        }
        return QMainWindow::event(event);
    }

    void closeEvent(QCloseEvent *event) override {
        // Once closed, the frame lets the application's quit close it too.
        if (FrameAccess::IsClosed(*owner_)) {
            event->accept();
            return;
        }
        // Ignoring the event stops Qt from closing the widget; what happens to it is up to
        // OnClose.
        event->ignore();
        FrameAccess::Close(*owner_);
    }

private:
    FrameWindow *owner_;
};

// The key sequence of an accelerator; empty for a key Qt has no name for.
QKeySequence KeySequenceOf(const Accelerator &a) {
    // Function keys are consecutive on both sides, so kVkF1 + 4 becomes Qt::Key_F5.
    int key = 0;
    if ((a.key >= 'A' && a.key <= 'Z') || (a.key >= '0' && a.key <= '9'))
        key = a.key;  // Qt::Key_A.. and Qt::Key_0.. are the characters
    else if (a.key >= kVkF1 && a.key <= kVkF12)
        key = Qt::Key_F1 + (a.key - kVkF1);
    else {
        switch (a.key) {
        case kVkBack: key = Qt::Key_Backspace; break;
        case kVkTab: key = Qt::Key_Tab; break;
        case kVkReturn: key = Qt::Key_Return; break;
        case kVkEscape: key = Qt::Key_Escape; break;
        case kVkInsert: key = Qt::Key_Insert; break;
        case kVkDelete: key = Qt::Key_Delete; break;
        default: return QKeySequence();
        }
    }
    Qt::KeyboardModifiers modifiers;
    if (a.modifiers & kAccelShift)
        modifiers |= Qt::ShiftModifier;
    if (a.modifiers & kAccelControl)
        modifiers |= Qt::ControlModifier;
    if (a.modifiers & kAccelAlt)
        modifiers |= Qt::AltModifier;
    // 'S' with the control and shift flags gives Ctrl+Shift+S; with no flags the key stands alone.
    return QKeySequence(QKeyCombination(modifiers, static_cast<Qt::Key>(key)));
}

// Null when the window has no widget or the widget is not a QMainWindow.
QMainWindow *MainWindowOf(const Window &window) {
    return qobject_cast<QMainWindow *>(window.impl().widget.data());
}

}  // namespace

FrameWindow::FrameWindow() = default;
FrameWindow::~FrameWindow() = default;

// Builds the widget, then its title, icon, menus, shortcuts and size, and calls OnCreate last, so
// the view is created in a prepared main window. Without a resource module the icon, menus and
// shortcuts are skipped and the frame still comes up. The context is kept as a pointer, so it has
// to stay alive while the frame may read it.
bool FrameWindow::LoadFrame(int resource_id, const CreateContext *context) {
    impl().Destroy();
    // While this is set, closeEvent accepts a close without calling OnClose, so a freshly loaded
    // frame must start with it cleared.
    closed_ = false;
    resource_id_ = resource_id;
    context_ = context;
    const ResourceModule *module = AppResourceModule();
    auto *main = new FrameWidget(this);
    impl().Attach(main, 0, true);

    // "Editor\nText" gives "Editor". A missing string loads as empty and falls back to the
    // application's title.
    app_title_ = PromptPart(LoadString(resource_id));
    if (app_title_.empty())
        app_title_ = LoadString(IDS_APP_TITLE);
    main->setWindowTitle(ToQ(app_title_));

    // A missing icon, or one that does not decode, is no error; the window is left without one of
    // its own.
    if (const RawResource *icon = module ? module->FindRaw(resource_id, kIconResourceType) : nullptr) {
        QPixmap pixmap;
        if (pixmap.loadFromData(icon->data, static_cast<uint>(icon->size), "PNG")) {
            main->setWindowIcon(QIcon(pixmap));
            // Dialogs and message boxes show it too.
            if (QApplication::windowIcon().isNull())
                QApplication::setWindowIcon(QIcon(pixmap));
        }
    }

    if (const MenuResource *menu = module ? module->FindMenu(resource_id) : nullptr) {
        QMenuBar *bar = main->menuBar();
        // A std::function, because the lambda calls itself for nested popups. It captures by
        // reference and is used only inside this block; the slots connected below outlive it, so
        // they copy what they need.
        std::function<void(QMenu *, const std::vector<MenuItem> &)> fill =
            [&](QMenu *popup, const std::vector<MenuItem> &items) {
                for (const MenuItem &item : items) {
                    if (item.IsSeparator()) {
                        popup->addSeparator();
                    } else if (item.IsPopup()) {
                        fill(popup->addMenu(ToQ(item.text)), item.items);
                    } else {
                        QAction *action = popup->addAction(ToQ(item.text));
                        // The id lets the aboutToShow slot find the command again. Separators and
                        // submenu entries carry no data and read back as 0.
                        action->setData(item.id);
                        action->setStatusTip(ToQ(PromptPart(LoadString(item.id))));
                        const int id = item.id;
                        // With main as the context object, the connection ends when the widget is
                        // deleted.
                        QObject::connect(action, &QAction::triggered, main,
                                         [this, id] { OnCmdMsg(id, kCommand); });
                    }
                }
                // Commands nobody handles are greyed.
                QObject::connect(popup, &QMenu::aboutToShow, main, [this, popup] {
                    // Asked anew each time the popup opens, with probe_only set, so a handler is
                    // looked up but not run.
                    for (QAction *action : popup->actions()) {
                        const int id = action->data().toInt();
                        if (id != 0)
                            action->setEnabled(OnCmdMsg(id, kCommand, true));
                    }
                });
            };
        // Each top-level item becomes a menu, whatever its id; one without items gives an empty
        // menu.
        for (const MenuItem &item : menu->items)
            fill(bar->addMenu(ToQ(item.text)), item.items);
    }

    // One shortcut per accelerator, live while the frame is the active
    // window: keys in dialogs and open menus do not reach them.  A key the
    // focused widget takes itself (the copy keys of a text) stays its own.
    if (const AcceleratorTable *table = module ? module->FindAccelerators(resource_id) : nullptr) {
        for (const Accelerator &a : table->entries) {
            const QKeySequence keys = KeySequenceOf(a);
            if (keys.isEmpty())
                continue;
            const int id = a.command;
            auto *shortcut = new QShortcut(keys, main);
            QObject::connect(shortcut, &QShortcut::activated, main, [this, id] { OnCmdMsg(id, kCommand); });
        }
    }

    // The size the system would pick for a new main window.
    QSize size(640, 480);
    // In an available area of 1920x1000 the limit is 1728x900, so 640x480 stays, moved 120 and 62
    // pixels in from the corner. In one of 600x400 the limit is 540x360, and the window takes that
    // size.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        size = size.boundedTo(area.size() * 9 / 10);
        main->move(area.topLeft() + QPoint(area.width() / 16, area.height() / 16));
    }
    main->resize(size);

    // -1 means the frame could not be set up; its widget goes again and the caller gets false.
    if (OnCreate() == -1) {
        impl().Destroy();
        return false;
    }
    return true;
}

// Has the context's view create its widget and only then makes it the active view. With no context
// or no view there is nothing to do, which counts as success.
int FrameWindow::OnCreate() {
    if (context_ != nullptr && context_->view != nullptr) {
        if (!context_->view->CreateView(*this))
            return -1;
        SetActiveView(context_->view);
    }
    return 0;
}

// Hides the window instead of destroying it, so that ActivateFrame can show the same one again.
// closed_ is set before the quit, since quitting asks open windows to close and closeEvent would
// otherwise ignore that request and hold the quit up.
void FrameWindow::OnClose() {
    QWidget *main = impl().widget;
    if (main == nullptr)
        return;
    closed_ = true;
    main->hide();
    // Closing the main window ends the message loop, when one runs.
    if (GetApp() != nullptr && GetApp()->GetMainWnd() == this)
        QCoreApplication::quit();
}

// Goes through QWidget::close, so closeEvent decides here just as it does for the title bar's
// button.
void FrameWindow::Close() {
    if (impl().widget)
        impl().widget->close();
}

void FrameWindow::ActivateFrame() {
    QWidget *main = impl().widget;
    if (main == nullptr)
        return;
    // The frame may have been hidden by OnClose; clearing the flag makes the next close request
    // run OnClose again.
    closed_ = false;
    main->show();
    main->raise();
    main->activateWindow();
    if (active_view_ != nullptr)
        active_view_->SetFocus();
}

// Pane 0 is the message pane. Without a status bar the text is dropped.
void FrameWindow::SetMessageText(std::string_view text) {
    if (status_bar_ != nullptr)
        status_bar_->SetPaneText(0, text);
}

void FrameWindow::SetMessageText(int string_id) { SetMessageText(PromptPart(LoadString(string_id))); }

void FrameWindow::UpdateFrameTitle(const std::string &document_title) {
    if (QWidget *main = impl().widget) {
        // "a.txt" in an application titled "Editor" gives "a.txt - Editor"; an empty document
        // title leaves just "Editor".
        const std::string title =
            document_title.empty() ? app_title_ : document_title + " - " + app_title_;
        main->setWindowTitle(ToQ(title));
    }
}

// Asks the active view, which passes on to its document, then the frame itself, then the
// application, and stops at the first that answers true. Probes take the same route, so a menu
// item is enabled by the same search that its command will use.
bool FrameWindow::OnCmdMsg(int id, int code, bool probe_only) {
    if (active_view_ != nullptr && active_view_->OnCmdMsg(id, code, probe_only))
        return true;
    if (Window::OnCmdMsg(id, code, probe_only))
        return true;
    Application *app = GetApp();
    return app != nullptr && app->OnCmdMsg(id, code, probe_only);
}

// ------------------------------------------------------------- StatusBar

struct StatusBar::Panes {
    // ids, labels and texts run in parallel, one entry per pane, and have to grow together.
    std::vector<int> ids;
    std::vector<QLabel *> labels;
    std::vector<QString> texts;  // indicator texts, shown while on
    // The status bar widget is the timer's parent and may delete it first; the QPointer then turns
    // null.
    QPointer<QTimer> timer;
};

StatusBar::StatusBar() : panes_(std::make_unique<Panes>()) {}

StatusBar::~StatusBar() {
    // The timer's slot uses this object, and the bar widget that owns the timer may live on, so
    // the timer has to go now.
    if (panes_->timer)
        delete panes_->timer.data();
    // Another status bar may have taken the frame's pointer since; only our own is cleared.
    if (frame_ != nullptr && frame_->status_bar_ == this)
        frame_->status_bar_ = nullptr;
}

// Fails unless the parent frame already has its main window.
bool StatusBar::Create(FrameWindow *parent, int id) {
    QMainWindow *main = parent != nullptr ? MainWindowOf(*parent) : nullptr;
    if (main == nullptr)
        return false;
    auto *bar = new QStatusBar(main);
    bar->setProperty("qfw_id", id);
    main->setStatusBar(bar);
    impl().Attach(bar, id, false);
    frame_ = parent;
    parent->status_bar_ = this;
    return true;
}

// Replaces all panes. Bad arguments or a missing bar return false and leave the old panes alone.
bool StatusBar::SetIndicators(const int *ids, int count) {
    auto *bar = qobject_cast<QStatusBar *>(impl().widget.data());
    if (bar == nullptr || ids == nullptr || count <= 0)
        return false;
    // The old labels go, but the timer is carried over into the new Panes and keeps running.
    for (QLabel *label : panes_->labels)
        delete label;
    *panes_ = Panes{{}, {}, {}, panes_->timer};
    for (int i = 0; i < count; ++i) {
        auto *label = new QLabel(bar);
        label->setTextFormat(Qt::PlainText);
        label->setProperty("qfw_id", ids[i]);
        // The separator pane stretches over the free space. SetMessageText writes to pane 0, so
        // this id has to come first for messages to land here.
        if (ids[i] == ID_SEPARATOR) {
            label->setText(ToQ(PromptPart(LoadString(IDS_IDLE_MESSAGE))));
            bar->addWidget(label, 1);
            panes_->texts.push_back(QString());
        } else {
            const QString text = ToQ(LoadString(ids[i]));
            label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            label->setAlignment(Qt::AlignCenter);
            // Wide enough for the text, so that the bar does not move
            // when an indicator comes and goes.
            label->setFixedWidth(label->fontMetrics().horizontalAdvance(text) + 12);
            bar->addPermanentWidget(label);
            panes_->texts.push_back(text);
        }
        panes_->ids.push_back(ids[i]);
        panes_->labels.push_back(label);
    }
    if (!panes_->timer) {
        panes_->timer = new QTimer(bar);
        QObject::connect(panes_->timer.data(), &QTimer::timeout, bar, [this] { UpdateIndicators(); });
        // Lock keys are polled four times a second, so a change shows after about 250 ms at most
        // while the event loop runs.
        panes_->timer->start(250);
    }
    // Indicator labels start without text; this fills them before the first tick.
    UpdateIndicators();
    return true;
}

int StatusBar::GetPaneCount() const { return static_cast<int>(panes_->ids.size()); }

// -1 stands for an index out of range.
int StatusBar::GetItemID(int index) const {
    return index >= 0 && index < GetPaneCount() ? panes_->ids[static_cast<size_t>(index)] : -1;
}

std::string StatusBar::GetPaneText(int index) const {
    if (index < 0 || index >= GetPaneCount())
        return {};
    return FromQ(panes_->labels[static_cast<size_t>(index)]->text());
}

void StatusBar::SetPaneText(int index, std::string_view text) {
    if (index >= 0 && index < GetPaneCount())
        panes_->labels[static_cast<size_t>(index)]->setText(ToQ(text));
}

// A lit key shows its stored text and an unlit one an empty label. Panes with other ids are
// skipped, so the message pane keeps its text.
void StatusBar::UpdateIndicators() {
    if (GetPaneCount() == 0)
        return;
    const LockKeyState state = GetKeyStateSource().Read();
    for (size_t i = 0; i < panes_->ids.size(); ++i) {
        bool on;
        switch (panes_->ids[i]) {
        case ID_INDICATOR_CAPS: on = state.caps; break;
        case ID_INDICATOR_NUM: on = state.num; break;
        case ID_INDICATOR_SCRL: on = state.scroll; break;
        default: continue;
        }
        panes_->labels[i]->setText(on ? panes_->texts[i] : QString());
    }
}

}  // namespace qfw
