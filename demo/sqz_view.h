// CSqzView: the read-only edit view that shows the welcome text and owns
// the File > Compress command.
#ifndef SQZ_VIEW_H
#define SQZ_VIEW_H

#include "qfw/document.h"

class CSqzDoc;

class CSqzView : public qfw::EditView {
public:
    CSqzDoc *GetDocument() const;
    void OnInitialUpdate() override;

protected:
    void OnFileCompress();

    QFW_DECLARE_MESSAGE_MAP()
};

#endif
