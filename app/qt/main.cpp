// tarrock: the window program. Takes no arguments; the hidden option
// "--screenshot FILE" saves a picture of the window once it is shown and quits
// (used to draw the pictures in docs/).

#include <QApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QStringList>
#include <QTimer>
#include <exception>
#include <filesystem>

#include "app/main_form.h"
#include "app/qt/main_window.h"
#include "app/qt/qt_clock.h"

namespace {

const QString kTitle = QString::fromUtf8(tarrock::kApplicationTitle.data(),
                                         static_cast<qsizetype>(tarrock::kApplicationTitle.size()));

// The last resort for an error no handler dealt with: one box, then the program ends.
void showFatal(const char* what) { QMessageBox::critical(nullptr, kTitle, QString::fromLocal8Bit(what)); }

// Exceptions must not unwind through Qt's event loop; an escaping one is shown and
// ends the program as an exception reaching the entry point would.
class Application final : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            showFatal(e.what());
        } catch (...) {
            showFatal("Unknown error");
        }
        QCoreApplication::exit(1);
        return false;
    }
};

}  // namespace

int main(int argc, char** argv) {
    Application app(argc, argv);
    QApplication::setApplicationName(kTitle);
    try {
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
    } catch (const std::exception& e) {
        showFatal(e.what());
    }
    return 1;
}
