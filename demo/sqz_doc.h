// CSqzDoc: the document.  It holds no data.
#ifndef SQZ_DOC_H
#define SQZ_DOC_H

#include "qfw/document.h"

class CSqzDoc : public qfw::Document {
public:
    bool OnNewDocument() override;

protected:
    void OnFileSave();

    QFW_DECLARE_MESSAGE_MAP()
};

#endif
