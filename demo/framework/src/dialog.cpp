// Dialogs built from templates: the template's font gives the base units,
// every control is placed in dialog units converted with them, and the
// keyboard behaves as dialog users expect (Tab in template order, Enter
// presses the default button, Escape and the close box cancel).
#include "qfw/dialog.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPixmap>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <cstdlib>

#include "qfw/application.h"
#include "qfw/frame.h"
#include "qfw/ids.h"
#include "qfw/resources.h"
#include "qt_util.h"
#include "window_impl.h"

namespace qfw {

int MulDiv(int a, int b, int c) {
    if (c == 0)
        return -1;
    const long long product = static_cast<long long>(a) * b;
    const long long half = std::llabs(static_cast<long long>(c)) / 2;
    const bool negative = (product < 0) != (c < 0);
    const long long magnitude = (std::llabs(product) + half) / std::llabs(static_cast<long long>(c));
    return static_cast<int>(negative ? -magnitude : magnitude);
}

int AverageCharWidth(int width_of_52_letters) { return (width_of_52_letters / 26 + 1) / 2; }

PixelRect DialogUnitsToPixels(int x, int y, int cx, int cy, BaseUnits base) {
    return PixelRect{MulDiv(x, base.cx, 4), MulDiv(y, base.cy, 8), MulDiv(cx, base.cx, 4),
                     MulDiv(cy, base.cy, 8)};
}

namespace {

const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// The template's font, or the system's sans-serif at the same size where
// that font is not installed.
QFont TemplateFont(const DialogTemplate &t) {
    const QString family = ToQ(t.font_name);
    QFont font;
    if (!family.isEmpty() && QFontDatabase::hasFamily(family)) {
        font = QFont(family);
    } else {
        font = QFont(QStringLiteral("Sans Serif"));
        font.setStyleHint(QFont::SansSerif);
    }
    if (t.point_size > 0)
        font.setPointSize(t.point_size);
    return font;
}

QColor ToQColor(Color c) { return QColor(c.red, c.green, c.blue); }

// Every role of every colour group, so that nothing of the application's
// palette (a dark desktop theme, say) shows through in a control: the
// shades, the base of edits and lists and the selection derive from the
// background; active and inactive texts are the text colour, disabled ones
// a darker shade of the background.
QPalette DialogPalette(Color background, Color text) {
    const QPalette derived(ToQColor(background));
    QPalette palette;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            if (role != QPalette::NoRole) {
                const auto r = static_cast<QPalette::ColorRole>(role);
                palette.setColor(group, r, derived.color(group, r));
            }
        }
        palette.setColor(group, QPalette::Highlight, QColor(0, 0, 128));
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
        palette.setColor(group, QPalette::Link, Qt::blue);
        palette.setColor(group, QPalette::LinkVisited, Qt::magenta);
        if (group != QPalette::Disabled) {
            for (const QPalette::ColorRole r : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
                palette.setColor(group, r, ToQColor(text));
        }
        QColor placeholder = palette.color(group, QPalette::Text);
        placeholder.setAlpha(128);
        palette.setColor(group, QPalette::PlaceholderText, placeholder);
    }
    return palette;
}

// List boxes wear the frame of the edit fields, focus included: styles
// show the keyboard focus on an edit's frame, but on a list only as a
// rectangle around the current line, which the selection's colour hides
// and an empty list lacks.
class ListBoxStyle : public QProxyStyle {
public:
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override {
        QProxyStyle::drawPrimitive(element == PE_Frame ? PE_FrameLineEdit : element, option,
                                   painter, widget);
    }
};

}  // namespace

// The widget behind a Dialog.  Its cancel and accept paths become the
// IDCANCEL and IDOK commands of the dialog's message map.
class DialogWidget : public QDialog {
public:
    DialogWidget(Dialog *owner, QWidget *parent) : QDialog(parent), owner_(owner) {}

    void reject() override {
        // Neither Escape nor the close box ends a busy dialog, or one whose
        // Cancel button is disabled.
        if (owner_->IsBusy())
            return;
        if (Window *cancel = owner_->GetDlgItem(IDCANCEL); cancel && !cancel->IsWindowEnabled())
            return;
        owner_->OnCmdMsg(IDCANCEL, kCommand);
    }

    void accept() override { owner_->OnCmdMsg(IDOK, kCommand); }

protected:
    void keyPressEvent(QKeyEvent *event) override {
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
        if (enter && mods == Qt::NoModifier) {
            // Enter presses the default button (the focused push button, or
            // the template's default one); with none it means OK.
            for (QPushButton *button : findChildren<QPushButton *>()) {
                if (button->isDefault() && button->isVisible()) {
                    if (button->isEnabled())
                        button->click();
                    return;
                }
            }
            accept();
            return;
        }
        QDialog::keyPressEvent(event);
    }

private:
    Dialog *owner_;
};

Dialog::Dialog(int template_id, Window *parent, const ResourceModule *module)
    : template_id_(template_id), parent_(parent), module_(module) {}

Dialog::~Dialog() { Destroy(); }

QFW_BEGIN_MESSAGE_MAP(Dialog, Window)
    QFW_ON_COMMAND(IDOK, &Dialog::OnOK)
    QFW_ON_COMMAND(IDCANCEL, &Dialog::OnCancel)
QFW_END_MESSAGE_MAP()

BaseUnits Dialog::GetBaseUnits() const {
    const QWidget *w = impl().widget;
    if (w == nullptr)
        return {0, 0};
    const QFontMetrics metrics(w->font(), w);
    return BaseUnits{AverageCharWidth(metrics.horizontalAdvance(QLatin1String(kLetters))),
                     metrics.height()};
}

bool Dialog::Build() {
    Destroy();
    const ResourceModule *module = module_ != nullptr ? module_ : AppResourceModule();
    const DialogTemplate *t = module != nullptr ? module->FindDialog(template_id_) : nullptr;
    if (t == nullptr)
        return false;

    // No parent: the application's main window owns the dialog, so that it
    // stays above it and blocks it.
    Window *owner = parent_;
    if (owner == nullptr && GetApp() != nullptr)
        owner = GetApp()->GetMainWnd();
    QWidget *owner_widget = owner != nullptr ? owner->impl().widget.data() : nullptr;

    auto *dlg = new DialogWidget(this, owner_widget);
    impl().Attach(dlg, template_id_, true);
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
    if (t->style & kCaption)
        flags |= Qt::WindowTitleHint;
    if (t->style & kSysMenu)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    dlg->setWindowFlags(flags);
    dlg->setWindowTitle(ToQ(t->caption));
    dlg->setFont(TemplateFont(*t));

    Color background{192, 192, 192};
    Color text{0, 0, 0};
    if (const Application *app = GetApp()) {
        background = app->GetDialogBkColor();
        text = app->GetDialogTextColor();
    }
    dlg->setPalette(DialogPalette(background, text));
    dlg->setAutoFillBackground(true);

    const BaseUnits base = GetBaseUnits();
    QWidget *previous_stop = nullptr;
    for (const DialogItem &item : t->items) {
        QWidget *w = nullptr;
        std::unique_ptr<Window> wrapper;
        switch (item.kind) {
        case ControlKind::kPushButton: {
            auto *button = new QPushButton(ToQ(item.text), dlg);
            button->setAutoDefault(true);
            if (item.style & kDefPushButton)
                button->setDefault(true);
            const int id = item.id;
            QObject::connect(button, &QPushButton::clicked, button,
                             [this, id] { OnCmdMsg(id, kButtonClicked); });
            w = button;
            wrapper = std::make_unique<Window>();
            break;
        }
        case ControlKind::kEdit: {
            auto *line = new QLineEdit(dlg);
            line->setFrame((item.style & kBorder) != 0);
            line->setText(ToQ(item.text));
            if (item.style & kReadOnly) {
                line->setReadOnly(true);
                // Read-only fields take the dialog's background.
                QPalette p = line->palette();
                p.setColor(QPalette::Base, ToQColor(background));
                line->setPalette(p);
            }
            w = line;
            wrapper = std::make_unique<Edit>();
            break;
        }
        case ControlKind::kListBox: {
            auto *list = new QListWidget(dlg);
            auto *style = new ListBoxStyle;
            style->setParent(list);
            list->setStyle(style);
            list->setSelectionMode(QAbstractItemView::SingleSelection);
            list->setFrameShape((item.style & kBorder) ? QFrame::StyledPanel : QFrame::NoFrame);
            list->setVerticalScrollBarPolicy((item.style & kVScroll) ? Qt::ScrollBarAsNeeded
                                                                     : Qt::ScrollBarAlwaysOff);
            // A line wider than the list is never cut: the list scrolls
            // sideways to show it whole.  Each line is measured on its own.
            list->setTextElideMode(Qt::ElideNone);
            list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
            list->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
            w = list;
            wrapper = std::make_unique<ListBox>();
            break;
        }
        case ControlKind::kStatic: {
            auto *label = new QLabel(ToQ(item.text), dlg);
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            label->setWordWrap(true);
            w = label;
            wrapper = std::make_unique<Window>();
            break;
        }
        case ControlKind::kIcon: {
            auto *label = new QLabel(dlg);
            const RawResource *icon =
                module->FindRaw(std::atoi(item.text.c_str()), kIconResourceType);
            QPixmap pixmap;
            if (icon != nullptr)
                pixmap.loadFromData(icon->data, static_cast<uint>(icon->size), "PNG");
            // Icons show at the platform's icon size, whatever the template.
            const int size = 32;
            if (!pixmap.isNull())
                label->setPixmap(pixmap.scaled(size, size, Qt::KeepAspectRatio,
                                               Qt::SmoothTransformation));
            w = label;
            wrapper = std::make_unique<Window>();
            const PixelRect r = DialogUnitsToPixels(item.x, item.y, 0, 0, base);
            label->setGeometry(r.x, r.y, size, size);
            break;
        }
        }
        if (item.kind != ControlKind::kIcon) {
            const PixelRect r = DialogUnitsToPixels(item.x, item.y, item.cx, item.cy, base);
            w->setGeometry(r.x, r.y, r.cx, r.cy);
        }
        w->setProperty("qfw_id", item.id);
        if (item.style & kHidden)
            w->setHidden(true);
        if (item.style & kDisabled)
            w->setEnabled(false);
        if (item.kind == ControlKind::kStatic || item.kind == ControlKind::kIcon) {
            w->setFocusPolicy(Qt::NoFocus);
        } else if (item.style & kTabStop) {
            w->setFocusPolicy(Qt::StrongFocus);
            if (previous_stop != nullptr)
                QWidget::setTabOrder(previous_stop, w);
            previous_stop = w;
        } else {
            w->setFocusPolicy(Qt::ClickFocus);
        }
        wrapper->impl().Attach(w, item.id, false);
        impl().children.push_back(std::move(wrapper));
    }

    // The template's size is the client area; its position is relative to
    // the owner's client area, or to the screen.
    const PixelRect frame = DialogUnitsToPixels(t->x, t->y, t->cx, t->cy, base);
    dlg->setFixedSize(frame.cx, frame.cy);
    QPoint origin;
    QScreen *screen = owner_widget != nullptr ? owner_widget->screen() : QGuiApplication::primaryScreen();
    if (owner_widget != nullptr) {
        QWidget *client = owner_widget;
        if (auto *main = qobject_cast<QMainWindow *>(owner_widget); main && main->centralWidget())
            client = main->centralWidget();
        origin = client->mapToGlobal(QPoint(0, 0));
    } else if (screen != nullptr) {
        origin = screen->availableGeometry().topLeft();
    }
    QPoint position = origin + QPoint(frame.x, frame.y);
    if (screen != nullptr) {
        // Keep the whole dialog on the screen.
        const QRect area = screen->availableGeometry();
        position.setX(std::max(area.left(), std::min(position.x(), area.right() - frame.cx)));
        position.setY(std::max(area.top(), std::min(position.y(), area.bottom() - frame.cy)));
    }
    dlg->move(position);
    return true;
}

void Dialog::Destroy() { impl().Destroy(); }

namespace {

// Hands the activation back to the owner when a dialog ends, so that the
// keyboard works in it again without a click.
void ReactivateOwner(QWidget *dialog) {
    QWidget *owner = dialog != nullptr ? dialog->parentWidget() : nullptr;
    if (owner != nullptr && owner->isVisible())
        owner->activateWindow();
}

// The first control that Tab would reach.
QWidget *FirstTabStop(QWidget *dialog) {
    for (QWidget *w = dialog->nextInFocusChain(); w != nullptr && w != dialog;
         w = w->nextInFocusChain()) {
        if (w->window() == dialog && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() &&
            !w->isHidden())
            return w;
    }
    return nullptr;
}

}  // namespace

int Dialog::DoModal() {
    if (!Build())
        return -1;
    auto *dlg = static_cast<DialogWidget *>(impl().widget.data());
    modal_ = true;
    ended_ = false;
    result_ = IDCANCEL;
    const bool default_focus = OnInitDialog();
    if (default_focus)
        if (QWidget *first = FirstTabStop(dlg))
            first->setFocus(Qt::TabFocusReason);
    // An OnInitDialog that already ended the dialog skips the loop.
    if (!ended_)
        dlg->exec();
    modal_ = false;
    ReactivateOwner(dlg);
    Destroy();
    return result_;
}

bool Dialog::Create() {
    if (!Build())
        return false;
    QWidget *dlg = impl().widget;
    result_ = 0;
    ended_ = false;
    const bool default_focus = OnInitDialog();
    if (ended_)
        return true;
    dlg->show();
    dlg->activateWindow();
    if (default_focus)
        if (QWidget *first = FirstTabStop(dlg))
            first->setFocus(Qt::TabFocusReason);
    return true;
}

void Dialog::EndDialog(int result) {
    result_ = result;
    ended_ = true;
    auto *dlg = qobject_cast<QDialog *>(impl().widget.data());
    if (dlg == nullptr)
        return;
    if (modal_) {
        dlg->done(result);
    } else {
        dlg->hide();
        ReactivateOwner(dlg);
    }
}

bool Dialog::UpdateData(bool save_and_validate) {
    DataExchange dx{save_and_validate};
    DoDataExchange(dx);
    return true;
}

bool Dialog::OnInitDialog() {
    UpdateData(false);
    return true;
}

void Dialog::DoDataExchange(DataExchange &) {}

void Dialog::OnOK() {
    if (UpdateData(true))
        EndDialog(IDOK);
}

void Dialog::OnCancel() { EndDialog(IDCANCEL); }

namespace {

// Swallows keyboard and mouse input, for as long as it is installed.
class InputDropper : public QObject {
protected:
    bool eventFilter(QObject *, QEvent *event) override { return event->isInputEvent(); }
};

// Runs rounds of the event loop with keyboard and mouse input dropped, up
// to `rounds` of them and while they find anything.  Input the window
// system has not turned into events yet stays queued when `flags` exclude
// it; input the program posts is dropped all the same.
void DeliverDroppingInput(QEventLoop::ProcessEventsFlags flags, int rounds) {
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    if (dispatcher == nullptr)
        return;
    InputDropper dropper;
    QCoreApplication::instance()->installEventFilter(&dropper);
    for (int round = 0; round < rounds && dispatcher->processEvents(flags); ++round) {
    }
    QCoreApplication::instance()->removeEventFilter(&dropper);
}

}  // namespace

void Dialog::BeginBusy() {
    if (busy_++ > 0)
        return;
    busy_focus_ = nullptr;
    last_pump_ = {};
    QWidget *dlg = impl().widget;
    QWidget *focus = dlg != nullptr ? dlg->focusWidget() : nullptr;
    if (focus == nullptr)
        return;
    for (const auto &child : impl().children)
        if (child->impl().widget == focus)
            busy_focus_ = child.get();
    // Nobody has the focus while busy, so that disabling the focused
    // control hands it to no other (a text field would select its text).
    focus->clearFocus();
}

void Dialog::EndBusy() {
    if (busy_ == 0 || --busy_ > 0)
        return;
    // Input queued while busy is delivered, and dropped, while the dialog
    // still counts as busy.
    ++busy_;
    // Input from the window system can take a round of the loop to become
    // an event; rounds go on while they find anything, a few at most.
    DeliverDroppingInput(QEventLoop::AllEvents, 8);
    --busy_;

    // The focus goes back even where an activation that was queued while
    // busy has put it on the first control meanwhile.
    QWidget *dlg = impl().widget;
    Window *control = busy_focus_;
    busy_focus_ = nullptr;
    if (dlg == nullptr || !dlg->isVisible() || control == nullptr)
        return;
    QWidget *focus = control->impl().widget;
    if (focus == nullptr || !focus->isEnabled() || !focus->isVisible())
        focus = FirstTabStop(dlg);
    if (focus != nullptr)
        focus->setFocus(Qt::OtherFocusReason);
}

void Dialog::PumpBusyMessages() {
    if (!IsBusy())
        return;
    if (last_pump_ != std::chrono::steady_clock::time_point{} &&
        std::chrono::steady_clock::now() - last_pump_ < kBusyPumpInterval)
        return;
    // Window-system input stays queued until EndBusy drops it: delivering
    // a key here would let the shortcut machinery see it first.
    DeliverDroppingInput(QEventLoop::ExcludeUserInputEvents, 1);
    last_pump_ = std::chrono::steady_clock::now();
}

}  // namespace qfw
