/*
 * Sets up the program: the constructor supplies the resources, InitInstance registers the document
 * type and opens a first document, and the message map routes commands.
 */
#include "sqz_app.h"

#include "main_frame.h"
#include "qfw/doc_template.h"
#include "resource.h"
#include "sqz_doc.h"
#include "sqz_resources.h"
#include "sqz_view.h"

QFW_BEGIN_MESSAGE_MAP(CSqzApp, qfw::Application)
    QFW_ON_COMMAND(ID_APP_ABOUT, &CSqzApp::OnAppAbout)
    QFW_ON_COMMAND(ID_FILE_NEW, &qfw::Application::OnFileNew)
    QFW_ON_COMMAND(ID_FILE_OPEN, &qfw::Application::OnFileOpen)
QFW_END_MESSAGE_MAP()

CSqzApp::CSqzApp() : qfw::Application("quillpack-demo") { SetResourceModule(&SqzResources()); }

// The template must be added before OnFileNew, which needs it to create the document, frame and
// view.
bool CSqzApp::InitInstance() {
    SetDialogBkColor(qfw::Color{192, 192, 192}, qfw::Color{0, 0, 0});
    LoadStdProfileSettings(4);
    AddDocTemplate(qfw::DocTemplate::Make<CSqzDoc, CMainFrame, CSqzView>(IDR_MAINFRAME));
    OnFileNew();
    // Without a main window the message loop would wait for nothing.
    return GetMainWnd() != nullptr;
}

void CSqzApp::OnAppAbout() {
    CAboutDlg aboutDlg;
    aboutDlg.DoModal();
}

CAboutDlg::CAboutDlg() : qfw::Dialog(IDD_ABOUTBOX) {}
