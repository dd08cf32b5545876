/*
 * Runs a six-way compression from a dialog and shows its results as they arrive. A press of
 * Compress clears the old results, marks the dialog busy and hands RunSixWay a view object, whose
 * callbacks write sizes, CRC and message lines into the controls. The button handler does not
 * return until the run ends, so the callbacks must pump messages themselves for the dialog to
 * repaint meanwhile.
 */
#include "compress_dlg.h"

#include <cinttypes>
#include <cstdio>

#include "qfw/file_dialog.h"
#include "quillpack/six_way_run.h"

namespace {

// The buttons that stay disabled while a run is in progress.
constexpr int kRunButtons[] = {IDC_COMPRESS, IDC_CLEAR, IDC_HELP_BUTTON, IDC_BROWSE, IDCANCEL};

std::string HexText(uint32_t value) {
    // Eight digits and the terminator. Leading zeros are not printed: 0x00AB12CD becomes "AB12CD".
    char text[9];
    std::snprintf(text, sizeof text, "%" PRIX32, value);
    return text;
}

// The dialog as the six-way run sees it: each result goes to its control
// and is shown at once; the dialog stays painted and answers the window
// system throughout, while busy refuses all else.
class DialogRunView final : public quillpack::RunView {
public:
    explicit DialogRunView(CCompressDlg &dlg) : m_dlg(dlg) {}

    // Reads the control, not m_strPathName, so a name typed without Browse works too.
    std::string GetFileName() override { return m_dlg.GetDlgItemText(IDC_FILENAME); }
    void OnBusy() override {
        EnableRunButtons(false);
        Show();
    }
    void OnIdle() override { EnableRunButtons(true); }
    void OnOriginalSize(uint64_t size) override {
        m_dlg.SetDlgItemText(IDC_ORIGINAL_SIZE, std::to_string(size));
        Show();
    }
    // The amount is not shown; the call only keeps the dialog alive. It may come often, as the
    // pump returns at once within its interval.
    void OnProgress(uint64_t) override { m_dlg.PumpBusyMessages(); }
    void OnCrc(uint32_t crc) override { m_dlg.SetDlgItemText(IDC_CRC32, HexText(crc)); }
    void OnResult(const quillpack::SettingResult &result) override {
        const quillpack::RunSetting &setting = quillpack::kRunSettings[result.setting];
        const int row = setting.dict_size == 1024 ? 0 : setting.dict_size == 2048 ? 1 : 2;
        // The sum below needs the 1K, 2K and 4K identifiers of each mode to be consecutive: ASCII
        // with 4096 gives row 2, so IDC_ASCII_1K + 2 must be IDC_ASCII_4K.
        const int column = setting.mode == MODE_ASCII ? IDC_ASCII_1K : IDC_BINARY_1K;
        m_dlg.SetDlgItemText(column + row, std::to_string(result.compressed_size));
        m_dlg.AddMessage(quillpack::MessageLine(result));
        Show();
    }
    void OnFailure(const quillpack::RunFailure &failure) override {
        if (const auto line = quillpack::MessageLine(failure))
            m_dlg.AddMessage(*line);
        Show();
    }

private:
    void Show() {
        // Paints directly, because the pump may skip its turn if it ran a moment ago.
        m_dlg.UpdateWindow();
        m_dlg.PumpBusyMessages();
    }

    void EnableRunButtons(bool enable) {
        for (int id : kRunButtons)
            if (qfw::Window *control = m_dlg.GetDlgItem(id))
                control->EnableWindow(enable);
    }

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
    // Must enclose the run: PumpBusyMessages does nothing unless the dialog is busy. Its
    // destructor ends the busy state even when the run throws.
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
    // Without this, sizes from an earlier run could stand beside the results of a run that fails
    // midway.
    ClearResults();
    RunTest();
}

void CCompressDlg::OnBrowse() {
    // No initial name: a "*.*" in the name field of a Linux file dialog
    // would itself hide every file whose name has no dot.
    qfw::FileDialog dlg(true, "", "", qfw::kOfnHideReadOnly | qfw::kOfnOverwritePrompt,
                        "All Files (*.*)||", this);
    // On cancel both the stored path and the name field keep their values.
    if (dlg.DoModal() == IDOK) {
        m_strPathName = dlg.GetPathName();
        SetDlgItemText(IDC_FILENAME, m_strPathName);
    }
}
