#pragma once
// Toolkit-free state of window controls and menu items. The core sets every field
// (captions, enabled, checked, items); a front end only mirrors them and forwards
// the operator's actions back to the owning form's handlers.

#include <functional>
#include <string>
#include <vector>

namespace tarrock {

// A menu item or a top-level menu. `OnClick` is bound by the owner (empty for a
// submenu or a separator); a front end calls it when the operator picks the item.
struct MenuItem {
    std::string Name;     // "OpenPrjMenu"; empty for a separator
    std::string Caption;  // with '&' before the accelerator letter; "-" is a separator
    bool Enabled = true;
    bool Checked = false;  // shown as a check mark
    std::vector<MenuItem*> Items;  // submenu entries in display order, not owned
    std::function<void()> OnClick;

    bool isSeparator() const { return Caption == "-"; }
};

// A control of the main window that only has a caption, an enabled and a visible
// state (buttons, group frames, labels, and check boxes whose checked state lives
// in SessionOptions).
struct ControlState {
    std::string Caption;
    bool Enabled = true;
    bool Visible = true;
};

// An edit box; `Text` is what it shows.
struct EditBoxState {
    std::string Text;
    bool Enabled = true;
    bool ReadOnly = false;
};

// A drop-down list. `ItemIndex` -1 means nothing selected.
struct ListBoxState {
    std::vector<std::string> Items;
    int ItemIndex = -1;
    bool Enabled = true;

    // The selected item's text, or "" when nothing is selected.
    std::string text() const {
        return ItemIndex >= 0 && static_cast<std::size_t>(ItemIndex) < Items.size() ? Items[ItemIndex] : std::string();
    }
};

// A position or a size in pixels.
struct Point {
    int X = 0;
    int Y = 0;
};
struct Rect {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
};

// Where a dialog of `width` x `height` goes when centred over `mainWindow`
// (divisions truncate toward zero; negative positions are allowed).
inline Point centredPosition(const Rect& mainWindow, int width, int height) {
    return {mainWindow.Left + (mainWindow.Width - width) / 2, mainWindow.Top + (mainWindow.Height - height) / 2};
}

}  // namespace tarrock
