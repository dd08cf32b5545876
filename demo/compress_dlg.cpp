#include "compress_dlg.h"

#include "qfw/file_dialog.h"
#include "quillpack/six_way_run.h"

namespace {

// The dialog as the six-way run sees it.
class DialogRunView final : public quillpack::RunView {
public:
    explicit DialogRunView(CCompressDlg &dlg) : m_dlg(dlg) {}

    std::string GetFileName() override { return m_dlg.GetDlgItemText(IDC_FILENAME); }
    void SetFieldText(int control_id, const std::string &text) override {
        m_dlg.SetDlgItemText(control_id, text);
    }
    void AddMessage(const std::string &text) override { m_dlg.AddMessage(text); }
    void EnableControl(int control_id, bool enable) override {
        if (qfw::Window *control = m_dlg.GetDlgItem(control_id))
            control->EnableWindow(enable);
    }

private:
    CCompressDlg &m_dlg;
};

}  // namespace

CCompressDlg::CCompressDlg(qfw::Window *pParent) : qfw::Dialog(IDD, pParent) {}

QFW_BEGIN_MESSAGE_MAP(CCompressDlg, qfw::Dialog)
    QFW_ON_BN_CLICKED(IDC_CLEAR, &CCompressDlg::OnClear)
    QFW_ON_BN_CLICKED(IDC_COMPRESS, &CCompressDlg::OnCompress)
    QFW_ON_BN_CLICKED(IDC_BROWSE, &CCompressDlg::OnBrowse)
QFW_END_MESSAGE_MAP()

void CCompressDlg::DoDataExchange(qfw::DataExchange &dx) { qfw::Dialog::DoDataExchange(dx); }

bool CCompressDlg::OnInitDialog() {
    qfw::Dialog::OnInitDialog();
    SetDlgItemText(IDC_ORIGINAL_SIZE, "?");
    if (qfw::Window *browse = GetDlgItem(IDC_BROWSE))
        browse->EnableWindow(true);
    return true;
}

void CCompressDlg::OnCancel() { qfw::Dialog::OnCancel(); }

void CCompressDlg::RunTest() {
    qfw::WaitCursor wait;
    BusyScope busy(*this);
    DialogRunView view(*this);
    quillpack::RunSixWay(view);
}

void CCompressDlg::ClearResults() {
    if (qfw::ListBox *messages = GetDlgItemAs<qfw::ListBox>(IDC_MESSAGES))
        messages->ResetContent();
    static const int fields[] = {IDC_ASCII_1K,  IDC_ASCII_2K,  IDC_ASCII_4K, IDC_BINARY_1K,
                                 IDC_BINARY_2K, IDC_BINARY_4K, IDC_CRC32,    IDC_ORIGINAL_SIZE};
    for (int id : fields)
        SetDlgItemText(id, "");
}

void CCompressDlg::AddMessage(const std::string &text) {
    qfw::ListBox *messages = GetDlgItemAs<qfw::ListBox>(IDC_MESSAGES);
    if (messages == nullptr)
        return;
    messages->AddString(text);
    messages->SetCurSel(messages->GetCount() - 1);
}

void CCompressDlg::OnClear() { ClearResults(); }

void CCompressDlg::OnCompress() {
    ClearResults();
    RunTest();
}

void CCompressDlg::OnBrowse() {
    // No initial name: a "*.*" in the name field of a Linux file dialog
    // would itself hide every file whose name has no dot.
    qfw::FileDialog dlg(true, "", "", qfw::kOfnHideReadOnly | qfw::kOfnOverwritePrompt,
                        "All Files (*.*)||", this);
    if (dlg.DoModal() == IDOK) {
        m_strPathName = dlg.GetPathName();
        SetDlgItemText(IDC_FILENAME, m_strPathName);
    }
}
