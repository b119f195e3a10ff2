// The gang view opened from the window's Tools menu, its ports chosen in the Gang
// ports dialog from the view's Setup button: the list shows each port with its
// device, Enter adds the port typed, OK takes the list and the view gets a row per
// port.
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "tests/qt/qt_fixture.h"

namespace tarrock::testing {
namespace {

using GangViewTest = QtWindowTest;

QStringList listed(QWidget& dialog) {
    QStringList items;
    auto* list = child<QListWidget>(dialog, "PortList");
    for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
    return items;
}

TEST_F(GangViewTest, OpensFromTheToolsMenuAndItsSetupChoosesThePorts) {
    spit(dir / "tarrock default.prj", "[Ports]\nCOM2=/dev/ttyUSB4\n");
    start();
    find<QAction>("GangViewMenu")->trigger();
    ASSERT_NE(window->gangView(), nullptr);
    QWidget& view = *window->gangView();
    EXPECT_TRUE(view.isVisible());
    EXPECT_FALSE(child<QPushButton>(view, "GangStartButton")->isEnabled()) << "no ports yet";

    onNextModal([](QWidget& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Gang ports");
        auto* port = child<QComboBox>(dialog, "PortBox");
        port->setEditText(QStringLiteral("COM2"));
        QTest::keyClick(port, Qt::Key_Return);  // Enter adds the port typed
        ASSERT_TRUE(dialog.isVisible());
        port->setEditText(QStringLiteral("/dev/ttyUSB9"));
        clickButton(dialog, "AddButton");
        EXPECT_EQ(listed(dialog), QStringList({"COM2    /dev/ttyUSB4", "/dev/ttyUSB9"}));
        EXPECT_TRUE(port->currentText().isEmpty());
        auto* list = child<QListWidget>(dialog, "PortList");
        list->setCurrentRow(0);
        clickButton(dialog, "RemoveButton");
        EXPECT_EQ(listed(dialog), QStringList({"/dev/ttyUSB9"}));
        port->setEditText(QStringLiteral("COM2"));
        clickButton(dialog, "AddButton");
        clickButton(dialog, "OKButton");
    });
    clickButton(view, "GangSetupButton");
    EXPECT_EQ(form().Gang.ports(), (std::vector<std::string>{"/dev/ttyUSB9", "COM2"}));
    auto* table = child<QTableWidget>(view, "GangTable");
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->item(1, 0)->text(), "COM2");
    EXPECT_TRUE(child<QPushButton>(view, "GangStartButton")->isEnabled());
}

}  // namespace
}  // namespace tarrock::testing
