// tarrock-screenshot-run: draws the pictures of the window around a run for docs/
// (scripts/screenshots). In the current directory, as the window program would,
// it opens the window, ticks "Update firmware", sets the logon password, presses
// Start and saves the window once while the firmware is being written (--during
// FILE, optional) and once after the run has ended (FILE); the run's message box
// is answered with OK.
//
//     tarrock-screenshot-run --password PW [--during FILE] FILE

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <filesystem>

#include "app/qt/main_window.h"
#include "app/qt/qt_clock.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QStringList args = QApplication::arguments().mid(1);
    QString password;
    QString during;
    for (qsizetype i = 0; i + 1 < args.size();) {
        if (args[i] == QStringLiteral("--password")) {
            password = args.takeAt(i + 1);
            args.removeAt(i);
        } else if (args[i] == QStringLiteral("--during")) {
            during = args.takeAt(i + 1);
            args.removeAt(i);
        } else {
            ++i;
        }
    }
    if (args.size() != 1) {
        std::fputs("usage: tarrock-screenshot-run --password PW [--during FILE] FILE\n", stderr);
        return 2;
    }
    const QString after = args.front();

    tarrock::QtClock clock;
    tarrock::MainWindow window(clock, std::filesystem::current_path());
    window.show();
    window.form().WriteFirmwareBoxClick(true);
    window.form().Options.LogonPassword = password.toStdString();

    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->accept();
        if (!during.isEmpty() && window.form().Progress.WriteFirmwareProgress >= 40) {
            window.grab().save(during);
            during.clear();
        }
    });
    watch.start(50);
    QTimer::singleShot(500, &window, [&] {
        window.form().SSButtonClick();  // returns when the run has ended
        QTimer::singleShot(300, &window, [&] {
            window.grab().save(after);
            window.close();
        });
    });
    const int result = QApplication::exec();
    window.form().formExit();
    return result;
}
