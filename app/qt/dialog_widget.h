#pragma once
// One Qt dialog built from a toolkit-free DialogForm: a widget per control in the
// form's order (frames become group boxes holding their controls, buttons form the
// bottom row). The widget only mirrors: load() copies the form's controls into the
// widgets, store() copies what the operator may edit (checked, text, selection)
// back; every rule stays with the form's owner.

#include <QDialog>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/dialogs.h"

class QButtonGroup;
class QWidget;

namespace tarrock {

class DialogWidget final : public QDialog {
public:
    // Text shown in a drop-down list beside an item (the device behind "COM3"), or
    // "" for none. The item itself is what the form reads.
    using ItemNote = std::function<std::string(const std::string& item)>;

    DialogWidget(DialogForm& form, QWidget* parent);

    DialogForm& form() { return form_; }
    // Adds notes to the items of the list control `name`.
    void setItemNote(const std::string& name, ItemNote note);

    void load();
    void store();

    // Shows modally, placed over `centreOver` when the form asks for it; returns
    // how it closed, with the form's controls updated.
    ModalResult runModal(const QWidget& centreOver);

    // Places the dialog centred over `window`.
    void centreOver(const QWidget& window);

    // The widget showing control `name`, or nullptr; its objectName is `name` too.
    QWidget* widget(const std::string& name) const;

private:
    struct Bound {
        DialogControl* control;
        QWidget* widget;
    };

    void build();
    QWidget* makeWidget(DialogControl& control);

    DialogForm& form_;
    std::vector<Bound> bound_;
    std::map<std::string, QButtonGroup*> radioGroups_;  // by the name of their frame
    ModalResult result_ = ModalResult::None;
};

}  // namespace tarrock
