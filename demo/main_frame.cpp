/*
 * Adds the status bar once the base class has finished its own creation; if any step fails,
 * OnCreate returns -1 instead of 0.
 */
#include "main_frame.h"

#include "resource.h"

namespace {

// The message pane, then the lock-key indicators.
const int indicators[] = {
    ID_SEPARATOR,
    ID_INDICATOR_CAPS,
    ID_INDICATOR_NUM,
    ID_INDICATOR_SCRL,
};

}  // namespace

int CMainFrame::OnCreate() {
    if (qfw::FrameWindow::OnCreate() == -1)
        return -1;
    if (!m_wndStatusBar.Create(this) ||
        !m_wndStatusBar.SetIndicators(indicators, sizeof(indicators) / sizeof(indicators[0])))
        return -1;
    return 0;
}
