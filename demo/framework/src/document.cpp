/*
 * Supplies the default document, the command path from view to document, and a text view over a Qt
 * editor. New and open both empty the document through DeleteContents; the base OnOpenDocument
 * ignores its path and reads nothing. A changed title travels through the template to the frame,
 * when both exist.
 */
#include "qfw/document.h"

#include <QFontDatabase>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <filesystem>

#include "qfw/doc_template.h"
#include "qfw/frame.h"
#include "qfw/ids.h"
#include "window_impl.h"

namespace qfw {

// -------------------------------------------------------------- Document

Document::Document() = default;
Document::~Document() = default;

bool Document::OnNewDocument() {
    DeleteContents();
    path_.clear();
    return true;
}

bool Document::OnOpenDocument(const std::string &) {
    DeleteContents();
    return true;
}

void Document::DeleteContents() {}

void Document::SetTitle(const std::string &title) {
    title_ = title;
    if (template_ != nullptr && template_->GetFrame() != nullptr)
        template_->GetFrame()->UpdateFrameTitle(title_);
}

void Document::SetPathName(const std::string &path) {
    path_ = path;
    // The title is the last part of the path: "/tmp/a.txt" gives "a.txt".
    SetTitle(std::filesystem::path(path).filename().string());
}

// ------------------------------------------------------------------ View

View::View() = default;
View::~View() = default;

void View::OnInitialUpdate() {}

bool View::OnCmdMsg(int id, int code, bool probe_only) {
    if (Window::OnCmdMsg(id, code, probe_only))
        return true;
    // The document sees a command only when the view itself has no handler for it.
    return document_ != nullptr && document_->OnCmdMsg(id, code, probe_only);
}

// -------------------------------------------------------------- EditView

QFW_BEGIN_MESSAGE_MAP(EditView, View)
    QFW_ON_COMMAND(ID_EDIT_COPY, &EditView::OnEditCopy)
    QFW_ON_COMMAND(ID_EDIT_CUT, &EditView::OnEditCut)
    QFW_ON_COMMAND(ID_EDIT_PASTE, &EditView::OnEditPaste)
    QFW_ON_COMMAND(ID_EDIT_UNDO, &EditView::OnEditUndo)
QFW_END_MESSAGE_MAP()

bool EditView::CreateView(FrameWindow &frame) {
    // The frame needs its main window by now, which is why LoadFrame attaches it before calling
    // OnCreate.
    auto *main = qobject_cast<QMainWindow *>(frame.impl().widget.data());
    if (main == nullptr)
        return false;
    auto *edit = new QPlainTextEdit(main);
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    // A fixed-pitch font keeps texts laid out with blanks in line.
    edit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    main->setCentralWidget(edit);
    constexpr int kFirstPaneId = 0xE900;
    // The view and edit_ wrap the same widget, so the edit commands below reach the view's text
    // through edit_.
    impl().Attach(edit, kFirstPaneId, false);
    edit_.impl().Attach(edit, kFirstPaneId, false);
    return true;
}

void EditView::OnEditCopy() { edit_.Copy(); }
void EditView::OnEditCut() { edit_.Cut(); }
void EditView::OnEditPaste() { edit_.Paste(); }
void EditView::OnEditUndo() { edit_.Undo(); }

}  // namespace qfw
