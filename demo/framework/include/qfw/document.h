// Documents and views.  A document holds a program's data; its views show
// it.  A command that a view does not handle goes on to its document.
#ifndef QFW_DOCUMENT_H
#define QFW_DOCUMENT_H

#include <string>

#include "qfw/window.h"

namespace qfw {

class DocTemplate;
class FrameWindow;
class View;

class Document : public CommandTarget {
public:
    Document();
    ~Document() override;

    // New: empties the document.  Returns false to refuse.
    virtual bool OnNewDocument();
    // Open: empties the document; reading the file is left to derived
    // documents that hold data.  Returns false to refuse.
    virtual bool OnOpenDocument(const std::string &path);
    virtual void DeleteContents();

    const std::string &GetTitle() const { return title_; }
    void SetTitle(const std::string &title);
    const std::string &GetPathName() const { return path_; }
    // Records the file and makes its name the title.
    void SetPathName(const std::string &path);

    View *GetView() const { return view_; }
    DocTemplate *GetDocTemplate() const { return template_; }

private:
    friend class DocTemplate;
    std::string title_;
    std::string path_;
    View *view_ = nullptr;
    DocTemplate *template_ = nullptr;
};

class View : public Window {
public:
    View();
    ~View() override;

    Document *GetDocument() const { return document_; }

    // Called once the document is ready (after New and after Open).
    virtual void OnInitialUpdate();

    // The view's own table first, then its document.
    bool OnCmdMsg(int id, int code = kCommand, bool probe_only = false) override;

protected:
    // Creates the view's on-screen object inside the frame.
    virtual bool CreateView(FrameWindow &frame) = 0;

private:
    friend class DocTemplate;
    friend class FrameWindow;
    Document *document_ = nullptr;
};

// A view that is one multi-line edit control (no word wrap, scroll bars),
// with the edit commands bound.
class EditView : public View {
public:
    Edit &GetEditCtrl() { return edit_; }

protected:
    bool CreateView(FrameWindow &frame) override;

    void OnEditCopy();
    void OnEditCut();
    void OnEditPaste();
    void OnEditUndo();

    QFW_DECLARE_MESSAGE_MAP()

private:
    Edit edit_;
};

}  // namespace qfw

#endif
