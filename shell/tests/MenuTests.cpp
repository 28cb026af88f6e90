/*
 * Covers the menu's keyboard side in three steps: reading accelerator texts, checking the whole
 * menu table with that same parser, and deciding whether the menu or a focused text field gets a
 * key. The later tests build on parseAccelerator, so a fault in it can fail all three.
 */
#include "shell/app/Menu.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace glyptane::shell {
namespace {

TEST(ParseAccelerator, ReadsTheMenuTablesNotation) {
    struct Case {
        const char* text;
        std::optional<Accelerator> expected;
    };
    // The three flags stand for CmdOrCtrl, Shift and Alt in that order, whatever order the text
    // uses. Refused are a missing key, a lower-case letter, a repeated modifier, an unknown
    // modifier such as plain Ctrl, and a key name with a space.
    const Case cases[] = {
        {"CmdOrCtrl+N", Accelerator{true, false, false, "N"}},
        {"CmdOrCtrl+Shift+S", Accelerator{true, true, false, "S"}},
        {"Shift+CmdOrCtrl+Z", Accelerator{true, true, false, "Z"}},
        {"Delete", Accelerator{false, false, false, "Delete"}},
        {"F1", Accelerator{false, false, false, "F1"}},
        {"Alt+F4", Accelerator{false, false, true, "F4"}},
        {"CmdOrCtrl+1", Accelerator{true, false, false, "1"}},
        {"", std::nullopt},
        {"CmdOrCtrl+", std::nullopt},
        {"CmdOrCtrl+n", std::nullopt},
        {"Ctrl+N", std::nullopt},
        {"CmdOrCtrl+CmdOrCtrl+N", std::nullopt},
        {"CmdOrCtrl+Page Down", std::nullopt},
        {"+N", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parseAccelerator(c.text), c.expected) << c.text;
}

TEST(ApplicationMenu, EveryAcceleratorParsesAndIsUnique) {
    std::set<std::string> ids, keys;
    size_t items = 0;
    for (const Submenu& submenu : applicationMenu()) {
        for (const MenuEntry& entry : submenu.entries) {
            if (entry.kind == MenuEntry::Kind::item) {
                ++items;
                EXPECT_TRUE(ids.insert(std::string(entry.id)).second) << entry.id;
                // Compares addresses, so the lookup must return the entry inside the very table
                // that applicationMenu hands out, not an equal copy.
                EXPECT_EQ(findMenuItem(entry.id), &entry);
            }
            // Entries of other kinds are checked from here on too, as they can carry accelerators
            // that clash with an item's.
            if (entry.accelerator.empty()) continue;
            EXPECT_TRUE(parseAccelerator(entry.accelerator).has_value()) << entry.accelerator;
            // Uniqueness is judged by spelling: the same keys written with their modifiers in
            // another order would count as different.
            EXPECT_TRUE(keys.insert(std::string(entry.accelerator)).second) << entry.accelerator;
        }
    }
    // Adding or removing an item means changing this number.
    EXPECT_EQ(items, 12u);
    EXPECT_EQ(findMenuItem(""), nullptr);
    EXPECT_EQ(findMenuItem("quit"), nullptr);
}

TEST(MenuTakesKey, LeavesATextFieldsOwnKeysToTheField) {
    struct Case {
        const char* accelerator;
        bool takenWhileTyping;  // always taken while no text field has the focus
    };
    // The modifiers decide as much as the key: CmdOrCtrl+C belongs to the field but
    // CmdOrCtrl+Shift+C to the menu, and likewise Delete and Alt+Delete.
    const Case cases[] = {
        {"CmdOrCtrl+Z", false},       {"CmdOrCtrl+Shift+Z", false}, {"Delete", false},
        {"CmdOrCtrl+C", false},       {"CmdOrCtrl+X", false},       {"CmdOrCtrl+V", false},
        {"CmdOrCtrl+A", false},       {"CmdOrCtrl+Y", false},       {"Shift+Delete", false},
        {"Shift+Insert", false},      {"CmdOrCtrl+Insert", false},  {"BackSpace", false},
        {"CmdOrCtrl+S", true},        {"CmdOrCtrl+Shift+S", true},  {"CmdOrCtrl+N", true},
        {"CmdOrCtrl+O", true},        {"CmdOrCtrl+D", true},        {"CmdOrCtrl+E", true},
        {"CmdOrCtrl+I", true},        {"F1", true},                 {"CmdOrCtrl+Q", true},
        {"CmdOrCtrl+Shift+C", true},  {"Alt+Delete", true},
    };
    for (const Case& c : cases) {
        auto key = parseAccelerator(c.accelerator);
        ASSERT_TRUE(key.has_value()) << c.accelerator;
        EXPECT_TRUE(menuTakesKey(*key, false)) << c.accelerator;
        EXPECT_EQ(menuTakesKey(*key, true), c.takenWhileTyping) << c.accelerator;
    }
}

}  // namespace
}  // namespace glyptane::shell
