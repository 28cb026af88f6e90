#pragma once
// Runs the page's messages: the five commands, the page's alert and confirm, and the text-focus notices.
// The native dialogs come from the platform backend through NativeDialogs; everything else happens here,
// so every backend answers the page the same way. Answers arrive through callbacks because the dialogs
// are shown modally but asynchronously: the page's promise settles when the user has answered.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "shell/app/FileCommands.h"
#include "shell/app/PageMessages.h"
#include "shell/app/Result.h"

namespace glyptane::shell {

class NativeDialogs {
public:
    using PathCallback = std::function<void(std::optional<std::string>)>;  // nullopt: cancelled

    virtual ~NativeDialogs() = default;
    // The open dialog with the filter (every file when nullopt); the chosen path.
    virtual void chooseFileToOpen(const std::optional<DialogFilter>& filter, PathCallback done) = 0;
    // The save dialog proposing the name, with the one filter; the chosen path.
    virtual void chooseFileToSave(const std::string& proposedName, const DialogFilter& filter,
                                  PathCallback done) = 0;
    // A message box with an OK button.
    virtual void showMessage(const std::string& text) = 0;
    // An OK/Cancel message box; true for OK.
    virtual void askConfirmation(const std::string& text, std::function<void(bool)> done) = 0;
};

class CommandDispatcher {
public:
    using ReplyCallback = std::function<void(Result<PageReply>)>;

    // arguments: the process's command line, program first (for launch_file).
    CommandDispatcher(NativeDialogs& dialogs, std::vector<std::string> arguments);

    // Runs one message from the page. attachment: the bytes sent beside it (write_file's content).
    // done is called exactly once, possibly later (after a dialog).
    void run(const PageMessage& message, std::optional<std::span<const uint8_t>> attachment, ReplyCallback done);

    // Whether a text field of the page has the keyboard focus (menu accelerators leave its keys alone).
    bool textFieldFocused() const { return textFieldFocused_; }

private:
    NativeDialogs& dialogs_;
    std::vector<std::string> arguments_;
    bool textFieldFocused_ = false;
};

}  // namespace glyptane::shell
