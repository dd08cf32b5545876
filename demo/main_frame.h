// CMainFrame: the main window, with a status bar and no toolbar.
#ifndef SQZ_MAIN_FRAME_H
#define SQZ_MAIN_FRAME_H

#include "qfw/frame.h"

class CMainFrame : public qfw::FrameWindow {
protected:
    int OnCreate() override;

    qfw::StatusBar m_wndStatusBar;
};

#endif
