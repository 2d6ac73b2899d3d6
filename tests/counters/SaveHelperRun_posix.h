#pragma once

// Runs the counter file tests' helper program (SaveHelper_posix.cpp) as
// another user, or traces it and steps in at a chosen system call.

#include <sys/ptrace.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tovrel::test {

inline constexpr const char* kSaveHelper = TOVREL_SAVE_HELPER;
inline constexpr int kExecFailedExitCode = 127;
inline constexpr int kTraceRefusedExitCode = 126;

// Who the helper runs as, by number, so that no account needs to exist.
struct Identity {
    uid_t uid;
    gid_t gid;
    std::vector<gid_t> groups;  // supplementary groups
};

struct HelperResult {
    int exit_code = -1;  // -1 when a signal ended it
    int signal = 0;      // the signal that ended it
    std::string output;
};

namespace detail {

inline std::vector<std::string> HelperCommand(const std::vector<std::string>& helper_args,
                                              const std::optional<Identity>& as) {
    std::vector<std::string> args;
    if (as) {
        std::string groups;
        for (const gid_t group : as->groups) {
            groups += (groups.empty() ? "" : ",") + std::to_string(group);
        }
        args = {"setpriv", "--reuid=" + std::to_string(as->uid), "--regid=" + std::to_string(as->gid),
                groups.empty() ? std::string("--clear-groups") : "--groups=" + groups};
    }
    args.push_back(kSaveHelper);
    args.insert(args.end(), helper_args.begin(), helper_args.end());
    return args;
}

// Starts the command with its output into a pipe; `in_child` runs first in the child.
inline pid_t Start(std::vector<std::string> args, int& output, const std::function<void()>& in_child) {
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        in_child();
        execvp(argv[0], argv.data());
        _exit(kExecFailedExitCode);
    }
    close(out[1]);
    output = out[0];
    return child;
}

inline void Finish(int output, int status, HelperResult& result) {
    char buffer[256];
    ssize_t count = 0;
    while ((count = read(output, buffer, sizeof buffer)) > 0) {
        result.output.append(buffer, static_cast<std::size_t>(count));
    }
    close(output);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

}  // namespace detail

// Runs the helper to its end, as `as` through setpriv when given.
inline HelperResult RunHelper(const std::vector<std::string>& helper_args,
                              const std::optional<Identity>& as = std::nullopt) {
    int output = -1;
    const pid_t child = detail::Start(detail::HelperCommand(helper_args, as), output, [] {});
    int status = 0;
    waitpid(child, &status, 0);
    HelperResult result;
    detail::Finish(output, status, result);
    return result;
}

namespace detail {

// Runs the helper under ptrace. At each entry into the system call
// `syscall_number`, `on_entry` is called with the helper's process id and
// gives 0 to let the call run, or an error code that the call then fails with
// without having run. Signals are passed on as they come. Gives nullopt when
// the helper could not be traced, or the error cannot be injected here.
inline std::optional<HelperResult> Trace(const std::vector<std::string>& helper_args, long syscall_number,
                                         const std::function<int(pid_t)>& on_entry) {
    int output = -1;
    const pid_t child = Start(HelperCommand(helper_args, std::nullopt), output, [] {
        // LeakSanitizer cannot work under ptrace, and would fail a sanitized helper at its exit.
        const char* sanitizer_options = std::getenv("ASAN_OPTIONS");
        const std::string options =
            std::string(sanitizer_options != nullptr ? sanitizer_options : "") + ":detect_leaks=0";
        setenv("ASAN_OPTIONS", options.c_str(), 1);
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) {
            _exit(kTraceRefusedExitCode);
        }
        // Stops here, so that the tracer can set its options before the exec.
        raise(SIGSTOP);
    });
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFSTOPPED(status)) {
        HelperResult ignored;
        Finish(output, status, ignored);
        return std::nullopt;
    }
    ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL | PTRACE_O_TRACEEXEC);
    bool injection_failed = false;
    int failing_with = 0;  // the error of a call whose entry was just skipped
    long pass_signal = 0;
    for (;;) {
        ptrace(PTRACE_SYSCALL, child, nullptr, reinterpret_cast<void*>(pass_signal));
        if (waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) {
            break;
        }
        pass_signal = 0;
        const int stop = WSTOPSIG(status);
        if (stop != (SIGTRAP | 0x80)) {
            // A real signal, not the stop after the exec.
            pass_signal = stop == SIGTRAP ? 0 : stop;
            continue;
        }
        __ptrace_syscall_info info{};
        if (ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof info, &info) <= 0) {
            continue;
        }
        if (info.op == PTRACE_SYSCALL_INFO_EXIT && failing_with != 0) {
#if defined(__x86_64__)
            user_regs_struct registers{};
            ptrace(PTRACE_GETREGS, child, nullptr, &registers);
            registers.rax = static_cast<unsigned long long>(-static_cast<long long>(failing_with));
            ptrace(PTRACE_SETREGS, child, nullptr, &registers);
#endif
            failing_with = 0;
        }
        if (info.op != PTRACE_SYSCALL_INFO_ENTRY || static_cast<long>(info.entry.nr) != syscall_number) {
            continue;
        }
        const int error = on_entry(child);
        if (error == 0) {
            continue;
        }
#if defined(__x86_64__)
        // A call number of -1 makes the kernel skip the call; its result is set at the exit.
        user_regs_struct registers{};
        ptrace(PTRACE_GETREGS, child, nullptr, &registers);
        registers.orig_rax = static_cast<unsigned long long>(-1);
        ptrace(PTRACE_SETREGS, child, nullptr, &registers);
        failing_with = error;
#else
        injection_failed = true;
        kill(child, SIGKILL);
#endif
    }
    HelperResult result;
    Finish(output, status, result);
    if (injection_failed) {
        return std::nullopt;
    }
    return result;
}

}  // namespace detail

// Runs the helper under ptrace and calls `step_in` with its process id when it
// first enters the system call `syscall_number`; signals are passed on as
// they come. Gives nullopt when the helper could not be traced.
inline std::optional<HelperResult> TraceHelper(const std::vector<std::string>& helper_args, long syscall_number,
                                               const std::function<void(pid_t)>& step_in) {
    bool stepped_in = false;
    return detail::Trace(helper_args, syscall_number, [&](pid_t helper) {
        if (!stepped_in) {
            stepped_in = true;
            step_in(helper);
        }
        return 0;
    });
}

// Runs the helper under ptrace and fails every call it makes to the system
// call `syscall_number` with `error`, as a file system that refuses it would.
// Gives nullopt when the helper could not be traced, or on a processor whose
// registers this does not know.
inline std::optional<HelperResult> FailSystemCall(const std::vector<std::string>& helper_args, long syscall_number,
                                                  int error) {
    return detail::Trace(helper_args, syscall_number, [error](pid_t) { return error; });
}

}  // namespace tovrel::test
