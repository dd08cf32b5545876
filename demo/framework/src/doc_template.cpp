/*
 * Builds one document, view and frame from three factories, wires them to each other and keeps
 * them for later opens. OpenDocumentFile is the way in: it calls CreateObjects while there is no
 * document yet, has the document start empty or read the path, and then updates and shows the
 * frame. CloseAll serves failure and destruction alike and leaves the template ready to build a
 * fresh set.
 */
#include "qfw/doc_template.h"

#include "qfw/document.h"
#include "qfw/frame.h"

namespace qfw {

DocTemplate::DocTemplate(int resource_id, DocumentFactory make_document,
                         FrameFactory make_frame, ViewFactory make_view)
    : resource_id_(resource_id),
      make_document_(std::move(make_document)),
      make_frame_(std::move(make_frame)),
      make_view_(std::move(make_view)),
      context_{nullptr, nullptr} {}

DocTemplate::~DocTemplate() { CloseAll(); }

bool DocTemplate::CreateObjects() {
    document_ = make_document_();
    view_ = make_view_();
    frame_ = make_frame_();
    if (!document_ || !view_ || !frame_) {
        CloseAll();
        return false;
    }
    document_->template_ = this;
    document_->view_ = view_.get();
    view_->document_ = document_.get();
    // Filled before LoadFrame, whose OnCreate reads the view from it. The frame keeps this
    // address, so it has to be a member.
    context_ = CreateContext{view_.get(), document_.get()};
    if (!frame_->LoadFrame(resource_id_, &context_)) {
        CloseAll();
        return false;
    }
    return true;
}

Document *DocTemplate::OpenDocumentFile(const std::string &path) {
    const bool created = !document_;
    if (created && !CreateObjects())
        return nullptr;
    Document *doc = document_.get();
    bool ok;
    if (path.empty()) {
        doc->SetTitle("Untitled");
        ok = doc->OnNewDocument();
    } else {
        ok = doc->OnOpenDocument(path);
        if (ok)
            doc->SetPathName(path);
    }
    if (!ok) {
        // Only a set built by this call is torn down; one that was already there stays.
        if (created)
            CloseAll();
        return nullptr;
    }
    view_->OnInitialUpdate();
    frame_->UpdateFrameTitle(doc->GetTitle());
    frame_->ActivateFrame();
    return doc;
}

void DocTemplate::CloseAll() {
    // The frame's widget holds the view's; the wrappers go after it.
    frame_.reset();
    view_.reset();
    document_.reset();
    context_ = CreateContext{nullptr, nullptr};
}

}  // namespace qfw
