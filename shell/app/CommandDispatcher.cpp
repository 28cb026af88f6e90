/*
 * Turns each parsed page message into a reply: the visitor in run picks a branch by the request's
 * type, does the file work at once or goes through a native dialog, and passes the outcome to the
 * caller's callback. The open, save and confirm branches move the callback into the dialog's
 * closure and answer when that closure is called; the other branches answer before run returns.
 * The one thing remembered from message to message is the text-focus flag.
 */
#include "shell/app/CommandDispatcher.h"

#include <type_traits>
#include <utility>

namespace glyptane::shell {

namespace {

Result<PageReply> recordReply(Result<FileRecord> record) {
    if (!record) return ErrorText{record.error()};
    return fileRecordReply(std::move(record).value());
}

}  // namespace

CommandDispatcher::CommandDispatcher(NativeDialogs& dialogs, std::vector<std::string> arguments)
    : dialogs_(dialogs), arguments_(std::move(arguments)) {}

void CommandDispatcher::run(const PageMessage& message, std::optional<std::span<const uint8_t>> attachment,
                            ReplyCallback done) {
    std::visit(
        [&](const auto& request) {
            using T = std::decay_t<decltype(request)>;
            if constexpr (std::is_same_v<T, OpenFileRequest>) {
                // The closure takes the callback and nothing else: request refers into message,
                // which need not outlive run.
                dialogs_.chooseFileToOpen(openDialogFilter(request.extensions),
                                          [done = std::move(done)](std::optional<std::string> path) {
                                              // Cancelling is a normal answer, null, while a
                                              // chosen file that cannot be read gives an error.
                                              if (!path) return done(nullReply());
                                              done(recordReply(readFileRecord(*path)));
                                          });
            } else if constexpr (std::is_same_v<T, SaveDialogRequest>) {
                dialogs_.chooseFileToSave(request.name, saveDialogFilter(request.name),
                                          [done = std::move(done)](std::optional<std::string> path) {
                                              done(path ? textReply(*path) : nullReply());
                                          });
            } else if constexpr (std::is_same_v<T, WriteFileRequest>) {
                // Refused before the target is touched. An empty attachment still counts as
                // present and writes an empty file.
                if (!attachment) return done(ErrorText{"write_file: \"bytes\" must be a list of byte values"});
                Outcome written = writeFileSafely(request.path, *attachment);
                done(written ? Result<PageReply>(nullReply()) : ErrorText{written.error()});
            } else if constexpr (std::is_same_v<T, ReadPathRequest>) {
                done(recordReply(readFileRecord(request.path)));
            } else if constexpr (std::is_same_v<T, LaunchFileRequest>) {
                std::optional<std::string> path = chooseLaunchFile(arguments_);
                done(path ? recordReply(readFileRecord(*path)) : Result<PageReply>(nullReply()));
            } else if constexpr (std::is_same_v<T, AlertRequest>) {
                dialogs_.showMessage(request.text);
                done(nullReply());
            } else if constexpr (std::is_same_v<T, ConfirmRequest>) {
                dialogs_.askConfirmation(request.text, [done = std::move(done)](bool ok) { done(booleanReply(ok)); });
            } else if constexpr (std::is_same_v<T, TextFocusNotice>) {
                // Stored before the reply, so textFieldFocused() already gives the new value when
                // the callback runs.
                textFieldFocused_ = request.editing;
                done(nullReply());
            }
        },
        message);
}

}  // namespace glyptane::shell
