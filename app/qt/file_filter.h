#pragma once
// File dialog filters: the window states them as "Description|*.A;*.B" pairs joined
// by "|"; Qt wants "Description (*.A *.B)" entries joined by ";;".

#include <QString>
#include <string_view>

namespace tarrock {

// Each pair becomes its description followed by the patterns in parentheses, every
// pattern also in lower case so that a case-sensitive file system still matches
// "x.hex" for "*.HEX". The dialog hides the appended list (HideNameFilterDetails),
// so the operator sees the description exactly as given. A missing pattern part
// matches everything.
QString toQtFilter(std::string_view filter);

}  // namespace tarrock
