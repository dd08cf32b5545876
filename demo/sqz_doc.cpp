#include "sqz_doc.h"

#include "resource.h"

QFW_BEGIN_MESSAGE_MAP(CSqzDoc, qfw::Document)
    QFW_ON_COMMAND(ID_FILE_SAVE, &CSqzDoc::OnFileSave)
QFW_END_MESSAGE_MAP()

bool CSqzDoc::OnNewDocument() {
    if (!qfw::Document::OnNewDocument())
        return false;
    SetTitle("Demo");
    return true;
}

// Nothing to save: the document holds no data, and writing it out would
// only empty the file it was opened from.  Save touches no file.
void CSqzDoc::OnFileSave() {}
