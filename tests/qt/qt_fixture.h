#pragma once
// The Qt window over a fresh application directory and a fake clock, and a way to
// act on a modal dialog from inside its own event loop.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "app/qt/main_window.h"

namespace tarrock::testing {

inline void spit(const std::filesystem::path& p, const std::string& bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// Runs `act` on the next modal window (dialog or message box) once it is shown.
// `act` must close it, or the handler that opened it never returns.
inline void onNextModal(std::function<void(QWidget&)> act) {
    QTimer::singleShot(0, [act = std::move(act)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) {
            ADD_FAILURE() << "no modal window shown";
            return;
        }
        act(*modal);
    });
}

// The child of `parent` named `name`.
template <class W>
W* child(QWidget& parent, const char* name) {
    W* w = parent.findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Clicks the button with `objectName` or, when there is none, the one showing `text`.
inline void clickButton(QWidget& window, const QString& nameOrText) {
    for (QAbstractButton* b : window.findChildren<QAbstractButton*>())
        if (b->objectName() == nameOrText || b->text().remove(u'&') == nameOrText) {
            b->click();
            return;
        }
    ADD_FAILURE() << "no button " << nameOrText.toStdString();
}

class QtWindowTest : public ::testing::Test {
protected:
    QtWindowTest() { std::filesystem::create_directories(dir); }
    ~QtWindowTest() override {
        window.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    MainWindow& start() {
        window = std::make_unique<MainWindow>(clock, dir);
        return *window;
    }
    TForm1& form() { return window->form(); }

    template <class W>
    W* find(const char* name) {
        W* w = window->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    // A catalogue with one product, so that production mode can be switched on.
    void writeCatalogue() {
        spit(dir / "product.ini",
             "[Settings]\nVersion=1\nProductFileNumber=7\nNumberOfLabels=1\n"
             "[Product1]\nProdNo=12345-R3\nDesc=Field unit\n");
        std::filesystem::create_directories(dir / "prodlog");
    }

    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("tarrock-qt-" + std::to_string(::getpid()) + "-" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    FakeClock clock;
    std::unique_ptr<MainWindow> window;
};

}  // namespace tarrock::testing
