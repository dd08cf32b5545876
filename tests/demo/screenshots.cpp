// The screenshot step: saves PNG pictures of the main window, of the
// compression dialog after a run on a small file (also under a dark
// application palette, as a dark desktop theme gives, and with the keyboard
// focus on the Messages list), and of the About box.
//   demo_screenshots <folder> <file to compress>
// The offscreen platform draws no window frames, so each picture gets a
// plain caption strip with the window's title above it.
#include <QApplication>
#include <QDir>
#include <QFontInfo>
#include <QLineEdit>
#include <QPalette>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <cstdio>
#include <cstring>

#include "compress_dlg.h"
#include "qfw/frame.h"
#include "qfw/qt_bridge.h"
#include "resource.h"
#include "sqz_app.h"

namespace {

// Starts the real application once and photographs its live widgets one after another. Each window
// is shown, exposed, then handed to Save, which grabs it, paints a caption strip above it and
// writes a PNG. The compression dialog is built twice, once per palette, and driven like a user
// would: a file name goes in and the Compress button is clicked before the picture is taken. One
// running flag collects failures and becomes the exit code.
bool Save(QWidget *window, const QString &path) {
    QApplication::processEvents();
    const QPixmap body = window->grab();
    const int caption = window->fontMetrics().height() + 10;
    QPixmap picture(body.width(), body.height() + caption);
    picture.fill(QColor(0, 0, 128));
    QPainter painter(&picture);
    painter.setPen(Qt::white);
    QFont bold = window->font();
    bold.setBold(true);
    painter.setFont(bold);
    painter.drawText(QRect(6, 0, body.width() - 12, caption), Qt::AlignVCenter | Qt::AlignLeft,
                     window->windowTitle());
    painter.drawPixmap(0, caption, body);
    painter.end();
    if (!picture.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("wrote %s (%dx%d)\n", qPrintable(path), picture.width(), picture.height());
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qt_app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: demo_screenshots FOLDER FILE\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }

    CSqzApp app;
    if (!app.InitInstance())
        return 1;
    bool ok = true;
    QWidget *main = qfw::QtWidget(*app.GetMainWnd());
    ok = QTest::qWaitForWindowExposed(main) && Save(main, folder + "/main-window.png") && ok;

    const QPalette light = QApplication::palette();
    QPalette dark(QColor(53, 53, 53), QColor(53, 53, 53));
    dark.setColor(QPalette::Base, QColor(45, 45, 45));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(role, QColor(238, 238, 236));
    for (const char *name : {"compress-dialog.png", "compress-dialog-dark.png"}) {
        QApplication::setPalette(std::strstr(name, "dark") != nullptr ? dark : light);
        CCompressDlg dlg;
        if (!dlg.Create())
            return 1;
        QWidget *w = qfw::QtWidget(dlg);
        std::printf("dialog font: %s %d pt\n", qPrintable(QFontInfo(w->font()).family()),
                    w->font().pointSize());
        dlg.SetDlgItemText(IDC_FILENAME, argv[2]);
        auto *compress = qobject_cast<QPushButton *>(qfw::QtWidget(*dlg.GetDlgItem(IDC_COMPRESS)));
        QTest::mouseClick(compress, Qt::LeftButton);
        ok = dlg.GetDlgItemText(IDC_ASCII_1K) != "" && ok;
        ok = QTest::qWaitForWindowExposed(w) && Save(w, folder + "/" + name) && ok;
        if (std::strstr(name, "dark") == nullptr) {
            qfw::QtWidget(*dlg.GetDlgItem(IDC_MESSAGES))->setFocus();
            ok = Save(w, folder + "/compress-dialog-messages-focus.png") && ok;
        }
    }
    QApplication::setPalette(light);
    {
        CAboutDlg about;
        if (!about.Create())
            return 1;
        QWidget *w = qfw::QtWidget(about);
        ok = QTest::qWaitForWindowExposed(w) && Save(w, folder + "/about-box.png") && ok;
    }
    app.ExitInstance();
    return ok ? 0 : 1;
}
