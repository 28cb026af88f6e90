/*
 * Holds the menu as constant tables and answers questions about its entries and about key presses.
 * parseAccelerator turns the tables' notation into modifier flags and a key name, the form in
 * which belongsToTextField and menuTakesKey judge a press. The tables live as long as the program,
 * so the spans and pointers handed out stay valid, whereas a parsed accelerator's key is a view
 * into the text it came from and must not outlive it.
 */
#include "shell/app/Menu.h"

#include <array>

namespace glyptane::shell {

namespace {

using Kind = MenuEntry::Kind;

constexpr MenuEntry kFile[] = {
    {Kind::item, "new", "New", "CmdOrCtrl+N"},
    {Kind::item, "open", "Open…", "CmdOrCtrl+O"},
    {Kind::item, "save", "Save", "CmdOrCtrl+S"},
    {Kind::item, "saveAs", "Save As…", "CmdOrCtrl+Shift+S"},
    {Kind::separator, "", "", ""},
    {Kind::item, "import", "Import STL or OBJ…", "CmdOrCtrl+I"},
    {Kind::item, "export", "Export…", "CmdOrCtrl+E"},
    {Kind::separator, "", "", ""},
    {Kind::quit, "", "", "CmdOrCtrl+Q"},
};

// Undo, Redo and Delete use keys that also edit text, so menuTakesKey withholds them while a text
// field has the focus; Duplicate still runs.
constexpr MenuEntry kEdit[] = {
    {Kind::item, "undo", "Undo", "CmdOrCtrl+Z"},
    {Kind::item, "redo", "Redo", "CmdOrCtrl+Shift+Z"},
    {Kind::separator, "", "", ""},
    {Kind::item, "duplicate", "Duplicate", "CmdOrCtrl+D"},
    {Kind::item, "delete", "Delete", "Delete"},
};

constexpr MenuEntry kHelp[] = {
    {Kind::item, "onboarding", "Getting started", "F1"},
    {Kind::item, "about", "About Glyptane", ""},
};

constexpr std::array<Submenu, 3> kMenu{{{"File", kFile}, {"Edit", kEdit}, {"Help", kHelp}}};

// Checks the form, not a list of known keys: "S", "7", "F1" and "Delete" pass, "s" and "delete"
// fail, and an invented name such as "Foo" passes too.
bool isKeyName(std::string_view key) {
    if (key.size() == 1) return (key[0] >= 'A' && key[0] <= 'Z') || (key[0] >= '0' && key[0] <= '9');
    if (key.empty() || key[0] < 'A' || key[0] > 'Z') return false;
    for (char c : key)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

}  // namespace

std::optional<Accelerator> parseAccelerator(std::string_view text) {
    Accelerator result;
    // Takes one modifier per turn, up to the next "+"; the rest is the key. "CmdOrCtrl+Shift+S"
    // sets primary, then shift, and leaves "S"; "Shift+" leaves an empty key, which isKeyName
    // refuses.
    while (true) {
        size_t plus = text.find('+');
        if (plus == std::string_view::npos) break;
        std::string_view modifier = text.substr(0, plus);
        bool* flag = modifier == "CmdOrCtrl" ? &result.primary
                     : modifier == "Shift"   ? &result.shift
                     : modifier == "Alt"     ? &result.alt
                                             : nullptr;
        if (!flag || *flag) return std::nullopt;
        *flag = true;
        text.remove_prefix(plus + 1);
    }
    if (!isKeyName(text)) return std::nullopt;
    result.key = text;
    return result;
}

std::span<const Submenu> applicationMenu() { return kMenu; }

const MenuEntry* findMenuItem(std::string_view id) {
    if (id.empty()) return nullptr;
    for (const Submenu& submenu : kMenu)
        for (const MenuEntry& entry : submenu.entries)
            if (entry.kind == Kind::item && entry.id == id) return &entry;
    return nullptr;
}

bool belongsToTextField(const Accelerator& key) {
    if (key.alt) return false;
    if (!key.primary) {
        // Delete and Backspace edit the text; Shift+Delete cuts and Shift+Insert pastes.
        if (key.key == "Delete" || key.key == "BackSpace") return true;
        return key.shift && key.key == "Insert";
    }
    if (key.key == "Z") return true;  // undo, and redo with Shift
    // Z had to be tested before this line because its Shift form counts too; for the keys below,
    // Ctrl+V belongs to the field and Ctrl+Shift+V does not.
    if (key.shift) return false;
    return key.key == "Y" || key.key == "C" || key.key == "X" || key.key == "V" || key.key == "A" ||
           key.key == "Insert";
}

// A focused field holds back just its own keys: Ctrl+S typed there still reaches the menu.
bool menuTakesKey(const Accelerator& key, bool textFieldFocused) {
    return !(textFieldFocused && belongsToTextField(key));
}

}  // namespace glyptane::shell
