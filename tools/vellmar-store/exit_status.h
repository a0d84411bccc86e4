#pragma once

#include <exception>
#include <stop_token>
#include <string>
#include <string_view>

namespace vellmar::store {

/// Exit statuses of every command, shown by --help.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;         ///< the content failed (files that did not verify or get written, a folder that
                                       ///< needs a sync)
constexpr int kExitUsage = 2;          ///< usage error or malformed input (arguments, manifest, source folder)
constexpr int kExitStore = 3;          ///< the store could not be reached, answered an error or did not answer in time
constexpr int kExitLocalDisk = 4;      ///< a local write failed for good: disk full, read-only, quota, no permission
                                       ///< for the folder itself
constexpr int kExitInterrupted = 130;  ///< stopped by Ctrl-C or SIGTERM; running the same command again resumes

/// The --help text that lists the statuses above.
std::string_view ExitStatusHelp();

/// The line written to standard error when a command was interrupted.
constexpr std::string_view kResumeHint = "run the same command again to resume";

enum class Interrupted { No, Yes };

/// The status of a command that ended with `error`, from its kind (KindOf). `Interrupted::Yes` (the user
/// stopped it) wins over whatever error the stop produced; a cancellation the user did not ask for is a
/// request's time limit, and the store's failure (kExitStore). A sync that failed files (kind Sync) or a bare
/// I/O error gives kExitFailed unless a store or local-disk failure is nested in it (std::nested_exception)
/// as its cause.
int ExitStatusOf(const std::exception& error, Interrupted interrupted = Interrupted::No);

/// The line that reports how a command ended: ErrorText of `error`, or of a cancellation when `interrupt`
/// was requested (the stop then shows up as whatever error it caused).
std::string EndingText(const std::exception& error, const std::stop_token& interrupt);

/// ExitStatusOf for a command whose Ctrl-C requests a stop on `interrupt`; writes kResumeHint to standard
/// error when it did. The command has already reported `error` its own way.
int ExitStatusAfter(const std::exception& error, const std::stop_token& interrupt);

}  // namespace vellmar::store
