#pragma once
// The native application menu as data: three submenus of entries with ids, labels and accelerators, and
// the rule that decides whether a pressed accelerator belongs to the menu or to a focused text field.
// The platform backend builds its toolkit menu from this table and asks menuTakesKey on every press.
#include <optional>
#include <span>
#include <string_view>

namespace glyptane::shell {

// A key with modifiers, as written in the menu table: "CmdOrCtrl+Shift+S", "Delete", "F1".
// "CmdOrCtrl" is the primary modifier: Ctrl on Linux and Windows, Cmd on macOS.
struct Accelerator {
    bool primary = false;
    bool shift = false;
    bool alt = false;
    std::string_view key;  // one upper-case letter or digit, or a key name ("Delete", "F1")

    friend bool operator==(const Accelerator&, const Accelerator&) = default;
};

// Parses the table's notation; nullopt for text that is not an accelerator (unknown modifier, empty
// key, a modifier given twice, lower-case letters).
std::optional<Accelerator> parseAccelerator(std::string_view text);

struct MenuEntry {
    enum class Kind { item, separator, quit };
    Kind kind = Kind::item;
    std::string_view id;           // the payload of the "menu" event; empty for separators and quit
    std::string_view label;        // empty for separators; the backend's own text for quit
    std::string_view accelerator;  // table notation, empty when none
};

struct Submenu {
    std::string_view label;
    std::span<const MenuEntry> entries;
};

// File, Edit and Help, in that order.
std::span<const Submenu> applicationMenu();

// The entry with that id, or nullptr.
const MenuEntry* findMenuItem(std::string_view id);

// Keys that a focused text field handles itself: undo and redo, deleting, the clipboard and select-all.
bool belongsToTextField(const Accelerator& key);

// Whether a pressed menu accelerator runs its menu entry. While the page reports a focused text field,
// the keys that belong to the field go to the field instead (typing Ctrl+Z in the title field undoes
// the typing, not the last modelling step).
bool menuTakesKey(const Accelerator& key, bool textFieldFocused);

}  // namespace glyptane::shell
