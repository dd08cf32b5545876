// CCompressDlg: the compression dialog.  The user names a file, presses
// Compress and reads the six-way run's results.
#ifndef SQZ_COMPRESS_DLG_H
#define SQZ_COMPRESS_DLG_H

#include <string>

#include "qfw/dialog.h"
#include "resource.h"

class CCompressDlg : public qfw::Dialog {
public:
    explicit CCompressDlg(qfw::Window *pParent = nullptr);

    enum { IDD = IDD_COMPRESS };

    // The six-way run on the file named in IDC_FILENAME.
    virtual void RunTest();
    // Empties the message list and the eight result fields.
    virtual void ClearResults();
    // Appends a line to the message list and selects it.
    virtual void AddMessage(const std::string &text);

    // The full path last chosen with Browse.
    const std::string &GetPathName() const { return m_strPathName; }

protected:
    void DoDataExchange(qfw::DataExchange &dx) override;
    bool OnInitDialog() override;
    void OnCancel() override;

    void OnClear();
    void OnCompress();
    void OnBrowse();

    std::string m_strPathName;

    QFW_DECLARE_MESSAGE_MAP()
};

#endif
