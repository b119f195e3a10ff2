#pragma once
// The result panel drawn with Qt: the verdict in large letters on its colour
// (green PASSED, red FAILED, amber STOPPED, blue while running) with the serial
// number and the elapsed time beside it, and the phase or the reason under them. It only shows a
// ResultPanel; every text comes from there.

#include <QFrame>
#include <QString>

#include "app/result_panel.h"

class QLabel;

namespace tarrock {

class ResultPanelWidget final : public QFrame {
public:
    explicit ResultPanelWidget(QWidget* parent = nullptr);

    void showPanel(const ResultPanel& panel);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elideDetail();

    QLabel* headline_;
    QLabel* detail_;
    QLabel* facts_;
    QString detailText_;  // the whole line; the label shows what fits
};

}  // namespace tarrock
