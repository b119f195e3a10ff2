/*
 * Builds a QDialog from a DialogForm and keeps the two in step. build() makes one widget per
 * control in form order and pairs each with its control in bound_. Frames become group boxes whose
 * layout holds the controls naming them, and unframed buttons collect in a right-aligned bottom
 * row. load() pushes each control's state into its widget, and store() pulls the operator's edits
 * back. runModal and button clicks call these around exec() and OnClick, so the form's owner
 * always reads and writes plain controls.
 */
#include "app/qt/dialog_widget.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "app/controls.h"

namespace tarrock {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// The kinds that a label directly before them shares a row with in build().
bool isField(ControlKind kind) {
    return kind == ControlKind::Edit || kind == ControlKind::EditCombo || kind == ControlKind::DropDownList;
}

// Draws "COM3    /dev/ttyS2" in the open list while the item stays "COM3".
class NotedItemDelegate final : public QStyledItemDelegate {
public:
    NotedItemDelegate(DialogWidget::ItemNote note, QObject* parent)
        : QStyledItemDelegate(parent), note_(std::move(note)) {}

    // The note is asked for each time an item is drawn, so a changed mapping shows at the next
    // repaint. An empty note leaves the item text alone.
    QString displayText(const QVariant& value, const QLocale& locale) const override {
        const QString item = QStyledItemDelegate::displayText(value, locale);
        const std::string note = note_(item.toStdString());
        return note.empty() ? item : item + QStringLiteral("    ") + qs(note);
    }

private:
    DialogWidget::ItemNote note_;
};

}  // namespace

// The flags give a title bar with only a close button. load() follows build() so the widgets show
// the form's state from the first show.
DialogWidget::DialogWidget(DialogForm& form, QWidget* parent) : QDialog(parent), form_(form) {
    setObjectName(qs(form.Name));
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    if (form.StayOnTop) flags |= Qt::WindowStaysOnTopHint;
    setWindowFlags(flags);
    build();
    load();
}

QWidget* DialogWidget::makeWidget(DialogControl& c) {
    switch (c.Kind) {
        // The group box's own QVBoxLayout is what build() later fetches as the home of controls
        // naming this frame.
        case ControlKind::Frame: {
            auto* box = new QGroupBox;
            new QVBoxLayout(box);
            return box;
        }
        case ControlKind::Label: return new QLabel;
        case ControlKind::CheckBox: return new QCheckBox;
        case ControlKind::RadioButton: {
            auto* radio = new QRadioButton;
            // Radio buttons are grouped by their Frame name, so all radios in one frame, or all
            // unframed ones under "", exclude each other. The group is parented to the dialog.
            QButtonGroup*& group = radioGroups_[c.Frame];
            if (!group) group = new QButtonGroup(this);
            group->addButton(radio);
            return radio;
        }
        case ControlKind::Edit: return new QLineEdit;
        case ControlKind::EditCombo:
        case ControlKind::DropDownList: {
            auto* combo = new QComboBox;
            combo->setEditable(c.Kind == ControlKind::EditCombo);
            // Typed text is the control's text; it never becomes a list item.
            combo->setInsertPolicy(QComboBox::NoInsert);
            combo->setMinimumContentsLength(8);
            return combo;
        }
        case ControlKind::ListBox: {
            auto* list = new QListWidget;
            list->setMinimumSize(320, 120);
            return list;
        }
        case ControlKind::Button: {
            auto* button = new QPushButton;
            button->setMinimumWidth(75);
            // The control is captured by reference, so the form's controls must stay in place for
            // as long as this dialog exists.
            connect(button, &QPushButton::clicked, this, [this, &c] {
                if (c.OnClick) {
                    // Acts inside the dialog: on what the operator edited, then
                    // shows the controls as the owner left them.
                    store();
                    c.OnClick();
                    load();
                    return;
                }
                // A button without OnClick closes the dialog. Only ModalResult::OK maps to
                // Accepted, and result_ keeps the exact result for runModal.
                result_ = c.Result;
                done(c.Result == ModalResult::OK ? QDialog::Accepted : QDialog::Rejected);
            });
            return button;
        }
    }
    // A kind the switch does not cover gets an empty QWidget, so build() always has a widget to
    // name and place.
    return new QWidget;
}

void DialogWidget::build() {
    auto* top = new QVBoxLayout(this);
    // SetFixedSize makes the dialog take exactly its contents' size, and the operator cannot
    // resize it.
    top->setSizeConstraint(QLayout::SetFixedSize);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch();

    const std::vector<DialogControl*> controls = form_.controls();
    QHBoxLayout* frameButtonRow = nullptr;  // the row of the buttons just placed in a frame
    for (std::size_t i = 0; i < controls.size(); ++i) {
        DialogControl& c = *controls[i];
        QWidget* w = makeWidget(c);
        w->setObjectName(qs(c.Name));
        bound_.push_back({&c, w});
        if (c.Kind == ControlKind::Button && c.Frame.empty()) {
            buttonRow->addWidget(w);
            continue;
        }
        QBoxLayout* home = top;
        // Only frames already built can be found, so a frame must come before its controls in form
        // order. A control whose frame is not found lands in the top layout, and with duplicate
        // frame names the last match wins.
        for (const Bound& b : bound_)
            if (b.control->Kind == ControlKind::Frame && b.control->Name == c.Frame)
                home = static_cast<QBoxLayout*>(b.widget->layout());
        if (c.Kind == ControlKind::Button) {
            // Buttons in a frame (Add, Remove) share a row, aligned to its right.
            if (!frameButtonRow) {
                frameButtonRow = new QHBoxLayout;
                frameButtonRow->addStretch();
                home->addLayout(frameButtonRow);
            }
            frameButtonRow->addWidget(w);
            continue;
        }
        frameButtonRow = nullptr;
        // A label followed by its field shares one row with it.
        const bool labelOfNext = c.Kind == ControlKind::Label && i + 1 < controls.size() &&
                                 isField(controls[i + 1]->Kind) && controls[i + 1]->Frame == c.Frame;
        if (labelOfNext) {
            auto* row = new QHBoxLayout;
            row->addWidget(w);
            DialogControl& field = *controls[++i];
            QWidget* fw = makeWidget(field);
            fw->setObjectName(qs(field.Name));
            bound_.push_back({&field, fw});
            row->addWidget(fw, 1);
            home->addLayout(row);
        } else {
            home->addWidget(w);
        }
    }
    top->addLayout(buttonRow);
}

void DialogWidget::setItemNote(const std::string& name, ItemNote note) {
    // Does nothing unless `name` is a combo box. The delegate is parented to the combo and is
    // deleted with it.
    if (auto* combo = qobject_cast<QComboBox*>(widget(name)))
        combo->setItemDelegate(new NotedItemDelegate(std::move(note), combo));
}

QWidget* DialogWidget::widget(const std::string& name) const {
    // Linear search; the first control with that name wins.
    for (const Bound& b : bound_)
        if (b.control->Name == name) return b.widget;
    return nullptr;
}

// Rewrites every property each time. It runs at construction, before each exec() and after each
// OnClick, so it must be repeatable.
void DialogWidget::load() {
    setWindowTitle(qs(form_.Caption));
    // Radio buttons are set one by one, which an exclusive group would refuse when
    // none is to be checked.
    for (auto& [frame, group] : radioGroups_) group->setExclusive(false);
    for (const Bound& b : bound_) {
        const DialogControl& c = *b.control;
        b.widget->setEnabled(c.Enabled);
        b.widget->setHidden(!c.Visible);
        switch (c.Kind) {
            case ControlKind::Frame: static_cast<QGroupBox*>(b.widget)->setTitle(qs(c.Caption)); break;
            case ControlKind::Label: static_cast<QLabel*>(b.widget)->setText(qs(c.Caption)); break;
            case ControlKind::CheckBox:
            case ControlKind::RadioButton: {
                auto* button = static_cast<QAbstractButton*>(b.widget);
                button->setText(qs(c.Caption));
                button->setChecked(c.Checked);
                break;
            }
            case ControlKind::Edit: {
                auto* edit = static_cast<QLineEdit*>(b.widget);
                edit->setText(qs(c.Text));
                edit->setEchoMode(c.PasswordChar ? QLineEdit::Password : QLineEdit::Normal);
                // The style sheet takes the password character as its numeric code; the unsigned
                // char cast keeps characters above 127 positive.
                edit->setStyleSheet(c.PasswordChar ? QStringLiteral("QLineEdit { lineedit-password-character: %1; }")
                                                         .arg(static_cast<int>(static_cast<unsigned char>(c.PasswordChar)))
                                                   : QString());
                // The locked look: the box takes the colour of the dialog around it.
                QPalette palette = this->palette();
                if (c.MenuColour) palette.setColor(QPalette::Base, palette.color(QPalette::Window));
                edit->setPalette(palette);
                break;
            }
            case ControlKind::EditCombo:
            case ControlKind::DropDownList: {
                auto* combo = static_cast<QComboBox*>(b.widget);
                combo->clear();
                for (const std::string& item : c.Items) combo->addItem(qs(item));
                // An ItemIndex past the last item selects nothing.
                combo->setCurrentIndex(c.ItemIndex < combo->count() ? c.ItemIndex : -1);
                // An editable combo with nothing selected shows the form's Text as typed text
                // instead.
                if (combo->isEditable() && combo->currentIndex() < 0) combo->setEditText(qs(c.Text));
                break;
            }
            case ControlKind::ListBox: {
                auto* list = static_cast<QListWidget*>(b.widget);
                list->clear();
                for (const std::string& item : c.Items) list->addItem(qs(item));
                list->setCurrentRow(c.ItemIndex < list->count() ? c.ItemIndex : -1);
                break;
            }
            case ControlKind::Button: {
                auto* button = static_cast<QPushButton*>(b.widget);
                button->setText(qs(c.Caption));
                button->setDefault(c.Default);
                button->setAutoDefault(c.Default);
                break;
            }
        }
        // If several controls are Active, the last one in form order ends up with focus.
        if (c.Active) b.widget->setFocus();
    }
    for (auto& [frame, group] : radioGroups_) group->setExclusive(true);
}

// Writes back only what the operator can change. Frames, labels and buttons are left as the owner
// set them.
void DialogWidget::store() {
    for (const Bound& b : bound_) {
        DialogControl& c = *b.control;
        switch (c.Kind) {
            case ControlKind::CheckBox:
            case ControlKind::RadioButton: c.Checked = static_cast<QAbstractButton*>(b.widget)->isChecked(); break;
            case ControlKind::Edit: c.Text = static_cast<QLineEdit*>(b.widget)->text().toStdString(); break;
            case ControlKind::EditCombo: {
                auto* combo = static_cast<QComboBox*>(b.widget);
                c.Text = combo->currentText().toStdString();
                // Typed text selects the item it names, in any case; other text selects nothing.
                c.ItemIndex = combo->findText(combo->currentText(), Qt::MatchFixedString);
                break;
            }
            case ControlKind::DropDownList: {
                auto* combo = static_cast<QComboBox*>(b.widget);
                c.ItemIndex = combo->currentIndex();
                c.Text = combo->currentText().toStdString();
                break;
            }
            case ControlKind::ListBox: c.ItemIndex = static_cast<QListWidget*>(b.widget)->currentRow(); break;
            default: break;
        }
    }
}

void DialogWidget::centreOver(const QWidget& window) {
    // adjustSize first, so width() and height() are the size the dialog will show at.
    adjustSize();
    const QRect outer = window.frameGeometry();
    // The dialog's frame is not known before it is shown; take the main window's.
    const QSize decoration = outer.size() - window.geometry().size();
    const Point p = centredPosition({outer.x(), outer.y(), outer.width(), outer.height()},
                                    width() + decoration.width(), height() + decoration.height());
    move(p.X, p.Y);
}

ModalResult DialogWidget::runModal(const QWidget& centreOverWindow) {
    // load() before exec() shows changes the owner made since the last showing. store() after it
    // runs however the dialog closed, so the form holds the edits even on Cancel.
    load();
    result_ = ModalResult::None;
    if (form_.CentreOverMainWindow) centreOver(centreOverWindow);
    exec();
    store();
    // result_ stays None when the close box or Escape ended the dialog; CloseBoxMeansOK then
    // decides.
    if (result_ != ModalResult::None) return result_;
    return form_.CloseBoxMeansOK ? ModalResult::OK : ModalResult::Cancel;
}

}  // namespace tarrock
