#pragma once
// The gang view drawn with Qt Widgets, a window of its own beside the main window:
// Setup (the Gang ports dialog), Start and Stop for all lanes, and one row per lane
// with its port, state, progress bar, serial number and result, coloured by
// outcome; each row can be stopped alone and its transcript opened. Every rule is
// in the form's toolkit-free GangPanel; this widget draws its rows on a timer and
// passes the operator's clicks back.

#include <QWidget>
#include <string>
#include <vector>

#include "app/main_form.h"

class QLabel;
class QPushButton;
class QTableWidget;
class QTimer;

namespace tarrock {

class GangView final : public QWidget {
public:
    GangView(TForm1& form, QWidget* parent);
    ~GangView() override;

    void refresh();

protected:
    // While lanes run, closing stops them all (asking first while one writes its
    // unit); the view closes once they have returned.
    void closeEvent(QCloseEvent* event) override;

private:
    void rebuildRows();
    void showTranscript(std::size_t lane);

    TForm1& form_;
    GangPanel& panel_;
    std::vector<std::string> shownPorts_;  // the ports the rows were built for
    bool closeWhenStopped_ = false;
    QPushButton* setup_;
    QPushButton* start_;
    QPushButton* stop_;
    QLabel* hint_;
    QTableWidget* table_;
    QTimer* timer_;
};

}  // namespace tarrock
