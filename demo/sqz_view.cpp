/*
 * Fills the edit view with the welcome text, makes it read-only and opens the compression dialog
 * on command.
 */
#include "sqz_view.h"

#include <string_view>

#include "compress_dlg.h"
#include "resource.h"
#include "resource_text.h"
#include "sqz_doc.h"

QFW_BEGIN_MESSAGE_MAP(CSqzView, qfw::EditView)
    QFW_ON_COMMAND(ID_FILE_COMPRESS, &CSqzView::OnFileCompress)
QFW_END_MESSAGE_MAP()

CSqzDoc *CSqzView::GetDocument() const {
    // The cast is unchecked; it holds because the template in sqz_app.cpp pairs this view with
    // CSqzDoc.
    return static_cast<CSqzDoc *>(qfw::EditView::GetDocument());
}

void CSqzView::OnInitialUpdate() {
    CResourceText welcome(IDR_WELCOME_TEXT, "DISP_INFO");
    // The text has no terminator: exactly its size is shown.
    if (welcome.GetSize() != 0 && welcome.GetText() != nullptr)
        GetEditCtrl().SetWindowText(std::string_view(welcome.GetText(), welcome.GetSize()));
    GetEditCtrl().SetReadOnly(true);
    qfw::EditView::OnInitialUpdate();
}

void CSqzView::OnFileCompress() {
    CCompressDlg dlg;
    dlg.DoModal();
}
