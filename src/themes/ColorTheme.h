#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>

#include "themes/ColorLookup.h"

namespace vantorel {

// One theme: element name to colour.
using ColorTheme = std::map<std::string, RgbaColor, std::less<>>;

// The complete set of 48 elements with the colours the "Blue & Green" theme is made from.
ColorTheme defineDefaultColorTheme();

// A named set of elements the editor colours together: the group's colour is read from its
// first element and written to all of them.
struct ElementGroup {
    std::string_view name;
    std::span<const std::string_view> elements;
};

// Every element group (`uiElementGroupsDict`), in the editor's order.
std::span<const ElementGroup> uiElementGroups();
// The elements of a group, or none when `name` is not a group.
const ElementGroup* elementGroupNamed(std::string_view name);
// The editor's element list in group mode (`uiColorGroupNames`). A name that is not a group
// stands for the element of that name.
std::span<const std::string_view> uiColorGroupNames();

}  // namespace vantorel
