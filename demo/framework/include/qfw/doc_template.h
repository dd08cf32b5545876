// The single-document template: it makes the frame, the document and the
// view of a program that shows one document at a time, and reuses them
// for each New and Open.
#ifndef QFW_DOC_TEMPLATE_H
#define QFW_DOC_TEMPLATE_H

#include <functional>
#include <memory>
#include <string>

namespace qfw {

class Document;
class FrameWindow;
class View;

// What a frame needs to create its view.
struct CreateContext {
    View *view;
    Document *document;
};

class DocTemplate {
public:
    using DocumentFactory = std::function<std::unique_ptr<Document>()>;
    using FrameFactory = std::function<std::unique_ptr<FrameWindow>()>;
    using ViewFactory = std::function<std::unique_ptr<View>()>;

    DocTemplate(int resource_id, DocumentFactory make_document,
                FrameFactory make_frame, ViewFactory make_view);
    ~DocTemplate();
    DocTemplate(const DocTemplate &) = delete;
    DocTemplate &operator=(const DocTemplate &) = delete;

    template <class Doc, class Frame, class ViewClass>
    static std::unique_ptr<DocTemplate> Make(int resource_id) {
        return std::make_unique<DocTemplate>(
            resource_id, [] { return std::make_unique<Doc>(); },
            [] { return std::make_unique<Frame>(); },
            [] { return std::make_unique<ViewClass>(); });
    }

    // New (path empty) or Open.  Makes the frame, document and view on
    // first use, then runs the document's OnNewDocument or OnOpenDocument
    // and the view's OnInitialUpdate, and shows the frame.  Returns the
    // document, or null when it failed (the old document then stays).
    Document *OpenDocumentFile(const std::string &path);

    Document *GetDocument() const { return document_.get(); }
    FrameWindow *GetFrame() const { return frame_.get(); }
    int GetResourceId() const { return resource_id_; }

    // Destroys the frame, view and document.
    void CloseAll();

private:
    bool CreateObjects();

    int resource_id_;
    DocumentFactory make_document_;
    FrameFactory make_frame_;
    ViewFactory make_view_;
    std::unique_ptr<Document> document_;
    std::unique_ptr<View> view_;
    std::unique_ptr<FrameWindow> frame_;
    CreateContext context_;
};

}  // namespace qfw

#endif
