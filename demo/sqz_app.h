// CSqzApp: the application, and CAboutDlg, its About box.
#ifndef SQZ_APP_H
#define SQZ_APP_H

#include "qfw/application.h"
#include "qfw/dialog.h"

class CSqzApp : public qfw::Application {
public:
    CSqzApp();
    bool InitInstance() override;

protected:
    void OnAppAbout();

    QFW_DECLARE_MESSAGE_MAP()
};

class CAboutDlg : public qfw::Dialog {
public:
    CAboutDlg();
};

#endif
