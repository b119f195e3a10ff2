// tarrock: the window program. Takes no arguments; the hidden option
// "--screenshot FILE" saves a picture of the window once it is shown and quits
// (used to draw the pictures in docs/).

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QStringList>
#include <QTimer>
#include <filesystem>

#include "app/main_form.h"
#include "app/qt/main_window.h"
#include "app/qt/qt_clock.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(tarrock::kApplicationTitle.data(),
                                                       static_cast<qsizetype>(tarrock::kApplicationTitle.size())));

    tarrock::QtClock clock;
    tarrock::MainWindow window(clock, std::filesystem::current_path());
    window.show();

    const QStringList args = QApplication::arguments();
    const qsizetype shot = args.indexOf(QStringLiteral("--screenshot"));
    if (shot >= 0 && shot + 1 < args.size()) {
        const QString file = args[shot + 1];
        QTimer::singleShot(500, &window, [&window, file] {
            window.grab().save(file);
            window.close();
        });
    }

    const int result = QApplication::exec();
    window.form().formExit();
    return result;
}
