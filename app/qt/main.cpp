// tarrock: the window program. Takes no arguments for the operator. Hidden
// options for demonstrations and the pictures in docs/: "--gang-view" opens the
// gang view as Tools > Gang view does, "--gang PORT,PORT,..." with those ports for
// this session ("--gang-start" presses its Start, "--password TEXT" sets the
// logon password and "--update-firmware" ticks "Update firmware" first),
// "--gang-ports" opens the Gang ports dialog,
// "--screenshot FILE" saves a picture of the window (of the dialog or the gang view
// when one is open) "--screenshot-after MS" after it is shown (default 500) and
// quits.

#include <QApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QStringList>
#include <QTimer>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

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
        // The value after `option`, or nothing.
        const auto value = [&args](const char* option) -> std::optional<QString> {
            const qsizetype at = args.indexOf(QString::fromLatin1(option));
            if (at < 0 || at + 1 >= args.size()) return std::nullopt;
            return args[at + 1];
        };
        if (const std::optional<QString> password = value("--password"))
            window.form().Options.LogonPassword = password->toStdString();
        if (args.contains(QStringLiteral("--update-firmware"))) window.form().WriteFirmwareBoxClick(true);
        const std::optional<QString> ports = value("--gang");
        if (ports) {
            std::vector<std::string> names;
            for (const QString& p : ports->split(QLatin1Char(','), Qt::SkipEmptyParts)) names.push_back(p.toStdString());
            window.form().Gang.setPorts(names);
        }
        if (ports || args.contains(QStringLiteral("--gang-view"))) {
            window.form().GangViewClick();
            if (args.contains(QStringLiteral("--gang-start"))) window.form().Gang.start();
        }
        if (const std::optional<QString> file = value("--screenshot")) {
            const int after = value("--screenshot-after").value_or(QStringLiteral("500")).toInt();
            QTimer::singleShot(after, &window, [&window, file = *file] {
                if (QWidget* dialog = QApplication::activeModalWidget()) {
                    dialog->grab().save(file);
                    dialog->close();
                } else {
                    (window.gangView() ? window.gangView() : &window)->grab().save(file);
                }
                window.form().Gang.finish();  // a picture taken, no one to ask about units in hand
                window.close();
            });
        }
        if (args.contains(QStringLiteral("--gang-ports")))
            QTimer::singleShot(0, &window, [&window] { window.form().GangPortsClick(); });

        const int result = QApplication::exec();
        window.form().formExit();  // lets a gang still running go first
        return result;
    } catch (const std::exception& e) {
        showFatal(e.what());
    }
    return 1;
}
