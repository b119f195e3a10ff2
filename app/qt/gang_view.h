#pragma once
// The gang view drawn with Qt Widgets: the ports (Setup), Start and Stop for all
// lanes, and one row per lane with its port, state, progress bar, serial number and
// result, coloured by outcome; each row can be stopped alone and its transcript
// opened. Every rule is in the toolkit-free GangPanel; this widget draws its rows
// on a timer and passes the operator's clicks back.

#include <QWidget>
#include <memory>

#include "app/gang_panel.h"

class QLineEdit;
class QPushButton;
class QTableWidget;
class QTimer;

namespace tarrock {

class GangView final : public QWidget {
public:
    GangView(TForm1& form, const std::vector<std::string>& ports);
    ~GangView() override;

    GangPanel& panel() { return panel_; }
    void refresh();

private:
    void startClicked();
    void showTranscript(std::size_t lane);
    void rebuildRows();

    GangPanel panel_;
    QLineEdit* ports_;
    QPushButton* start_;
    QPushButton* stop_;
    QTableWidget* table_;
    QTimer* timer_;
};

}  // namespace tarrock
