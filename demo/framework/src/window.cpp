// Window, Edit and ListBox over the widgets the framework creates.
#include "qfw/window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>

#include "qfw/qt_bridge.h"
#include "qt_util.h"
#include "window_impl.h"

namespace qfw {

// Carries window, edit and list calls over to the Qt widget held in Impl's QPointer, which turns
// null when Qt deletes the widget. Text, edit and list calls find the widget's kind by
// qobject_cast at run time, so edit and list calls on a missing or unsuited widget do nothing or
// give an empty, false, 0 or -1 result. Dialog item calls look up a child by control id and then
// use the same text methods.
QWidget *QtWidget(const Window &window) { return window.impl().widget.data(); }

Window::Window() : impl_(std::make_unique<Impl>()) {}

// A widget this object does not own stays alive; only the reference to it is dropped.
Window::~Window() { impl_->Destroy(); }

bool Window::IsCreated() const { return !impl_->widget.isNull(); }

void Window::SetWindowText(std::string_view text) {
    QWidget *w = impl_->widget;
    if (w == nullptr)
        return;
    const QString q = ToQ(text);
    // Widgets of no listed kind take the text as their window title. A multi-line edit given
    // "a\r\nb" holds "a\nb", and GetWindowText turns it back.
    if (auto *line = qobject_cast<QLineEdit *>(w))
        line->setText(q);
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(w))
        plain->setPlainText(CrLfToLf(q));
    else if (auto *button = qobject_cast<QAbstractButton *>(w))
        button->setText(q);
    else if (auto *label = qobject_cast<QLabel *>(w))
        label->setText(q);
    else
        w->setWindowTitle(q);
}

std::string Window::GetWindowText() const {
    const QWidget *w = impl_->widget;
    if (w == nullptr)
        return {};
    if (auto *line = qobject_cast<const QLineEdit *>(w))
        return FromQ(line->text());
    if (auto *plain = qobject_cast<const QPlainTextEdit *>(w))
        return FromQ(LfToCrLf(plain->toPlainText()));
    if (auto *button = qobject_cast<const QAbstractButton *>(w))
        return FromQ(button->text());
    if (auto *label = qobject_cast<const QLabel *>(w))
        return FromQ(label->text());
    return FromQ(w->windowTitle());
}

void Window::EnableWindow(bool enable) {
    if (impl_->widget)
        impl_->widget->setEnabled(enable);
}

// Qt also reports false while a parent is disabled, whatever was last set here.
bool Window::IsWindowEnabled() const { return impl_->widget && impl_->widget->isEnabled(); }

void Window::ShowWindow(bool show) {
    if (impl_->widget)
        impl_->widget->setVisible(show);
}

bool Window::IsWindowVisible() const { return impl_->widget && impl_->widget->isVisible(); }

void Window::SetFocus() {
    if (impl_->widget)
        impl_->widget->setFocus(Qt::OtherFocusReason);
}

// Sends just the pending update requests of the top-level window, so it repaints during a long
// task without user input being handled in between.
void Window::UpdateWindow() {
    // The widgets post their repaints to their window as one request.
    if (QWidget *w = impl_->widget)
        QCoreApplication::sendPostedEvents(w->window(), QEvent::UpdateRequest);
}

int Window::GetDlgCtrlID() const { return impl_->id; }

// Searches direct children only, and the first match wins if ids repeat. The child stays owned by
// this window, so the pointer dies with it.
Window *Window::GetDlgItem(int id) const {
    for (const auto &child : impl_->children)
        if (child->GetDlgCtrlID() == id)
            return child.get();
    return nullptr;
}

void Window::SetDlgItemText(int id, std::string_view text) {
    if (Window *item = GetDlgItem(id))
        item->SetWindowText(text);
}

// A missing item and an empty one both give an empty string.
std::string Window::GetDlgItemText(int id) const {
    const Window *item = GetDlgItem(id);
    return item != nullptr ? item->GetWindowText() : std::string();
}

// ------------------------------------------------------------------ Edit

void Edit::SetReadOnly(bool read_only) {
    QWidget *w = impl().widget;
    if (auto *line = qobject_cast<QLineEdit *>(w)) {
        line->setReadOnly(read_only);
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(w)) {
        // Must come before the flags below, because setReadOnly itself resets the interaction
        // flags. Going back to editable needs no extra step for the same reason.
        plain->setReadOnly(read_only);
        // A read-only edit still lets the user select with the keyboard
        // and copy, not only with the mouse.
        if (read_only)
            plain->setTextInteractionFlags(Qt::TextSelectableByMouse |
                                           Qt::TextSelectableByKeyboard);
    }
}

bool Edit::IsReadOnly() const {
    const QWidget *w = impl().widget;
    if (auto *line = qobject_cast<const QLineEdit *>(w))
        return line->isReadOnly();
    if (auto *plain = qobject_cast<const QPlainTextEdit *>(w))
        return plain->isReadOnly();
    return false;
}

void Edit::Copy() {
    QWidget *w = impl().widget;
    if (auto *line = qobject_cast<QLineEdit *>(w))
        line->copy();
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(w))
        plain->copy();
}

void Edit::Cut() {
    if (IsReadOnly())
        return;
    QWidget *w = impl().widget;
    if (auto *line = qobject_cast<QLineEdit *>(w))
        line->cut();
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(w))
        plain->cut();
}

void Edit::Paste() {
    if (IsReadOnly())
        return;
    QWidget *w = impl().widget;
    if (auto *line = qobject_cast<QLineEdit *>(w))
        line->paste();
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(w))
        plain->paste();
}

void Edit::Undo() {
    if (IsReadOnly())
        return;
    QWidget *w = impl().widget;
    if (auto *line = qobject_cast<QLineEdit *>(w))
        line->undo();
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(w))
        plain->undo();
}

// --------------------------------------------------------------- ListBox

namespace {
// Gives null for no widget as well as for another kind, so callers need one test.
QListWidget *ListOf(const Window &window) {
    return qobject_cast<QListWidget *>(window.impl().widget.data());
}
}  // namespace

int ListBox::AddString(std::string_view text) {
    QListWidget *list = ListOf(*this);
    if (list == nullptr)
        return -1;
    // Created without a parent; addItem hands it to the list, which deletes it.
    auto *item = new QListWidgetItem(ToQ(text));
    list->addItem(item);
    return list->row(item);
}

void ListBox::ResetContent() {
    if (QListWidget *list = ListOf(*this)) {
        // Clearing changes the current row, which would otherwise be signalled as a selection
        // change.
        const QSignalBlocker quiet(list);
        list->clear();
    }
}

int ListBox::GetCount() const {
    const QListWidget *list = ListOf(*this);
    return list != nullptr ? list->count() : 0;
}

void ListBox::SetCurSel(int index) {
    QListWidget *list = ListOf(*this);
    if (list == nullptr)
        return;
    // Selecting from the program is no user's choice: no notification.
    const QSignalBlocker quiet(list);
    // With three rows, 0 to 2 select; -1 or 3 removes the selection.
    if (index < 0 || index >= list->count()) {
        list->setCurrentRow(-1);
        list->clearSelection();
        return;
    }
    list->setCurrentRow(index);
    list->scrollToItem(list->item(index));
}

int ListBox::GetCurSel() const {
    const QListWidget *list = ListOf(*this);
    if (list == nullptr)
        return -1;
    // The current row can be unselected, so both are checked. The test for -1 comes first because
    // item(-1) is null.
    const int row = list->currentRow();
    return row >= 0 && list->item(row)->isSelected() ? row : -1;
}

std::string ListBox::GetText(int index) const {
    const QListWidget *list = ListOf(*this);
    if (list == nullptr || index < 0 || index >= list->count())
        return {};
    return FromQ(list->item(index)->text());
}

// ------------------------------------------------------------ WaitCursor

WaitCursor::WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }

// Qt stacks override cursors, so nested objects each undo their own and the wait cursor lasts
// until the outermost ends.
WaitCursor::~WaitCursor() { QApplication::restoreOverrideCursor(); }

}  // namespace qfw
