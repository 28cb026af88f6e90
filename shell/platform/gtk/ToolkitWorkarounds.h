#pragma once
// Workarounds for gaps and faults of the toolkit versions the shell runs on. Each says why it exists and
// when it can go.
#include <gtk/gtk.h>

namespace glyptane::shell::gtk::workarounds {

// GTK 4.8 (Debian 12) has no GtkFileDialog or GtkAlertDialog (both arrived in 4.10), so the dialogs use
// GtkFileChooserNative and GtkMessageDialog, which 4.10 deprecates. Remove when the oldest supported GTK
// is 4.10: switch to GtkFileDialog / GtkAlertDialog and drop these pragmas.
#define GLYPTANE_GTK_PRE_4_10_DIALOGS_BEGIN \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wdeprecated-declarations\"")
#define GLYPTANE_GTK_PRE_4_10_DIALOGS_END _Pragma("GCC diagnostic pop")

}  // namespace glyptane::shell::gtk::workarounds
