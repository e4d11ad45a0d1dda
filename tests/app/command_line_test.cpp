// The command line and the process around a run: absurd times are refused, a run ends on SIGTERM
// and SIGINT (also while it waits to take a screenshot), a content folder without scenes ends
// the program with an error, and a --fresh data directory goes away at exit unless kept.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/app.h"
#include "app/options.h"
#include "app/runtime.h"
#include "platform/core/log.h"

namespace {

namespace fs = std::filesystem;

// Checks the command line at three depths. Parse feeds argument lists straight to ParseOptions,
// where an empty result means the run may go on and a value is the exit code to end with. Other
// tests build a Runtime or call RunApp inside the test process, and the signal test forks and
// executes the built program, because only a separate process can be stopped and its exit status
// read. Parse takes its arguments by value and puts a program name in front; argv points into that
// local copy, so the pointers hold only until it returns.
std::optional<int> Parse(std::vector<std::string> args, carsmash::AppOptions& out) {
    args.insert(args.begin(), "carsmash");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    return carsmash::ParseOptions(static_cast<int>(argv.size()), argv.data(), out);
}

TEST(CommandLine, TimesMustBeFiniteAndWithinADay) {
    struct Case {
        std::vector<std::string> args;
        bool accepted;
    };
    // The day's limit is inclusive: 86400 is 24 * 60 * 60 and passes, while 90000, 25 hours, does
    // not. 1e308 is still a finite double, so it tests the range rather than the finiteness check.
    // --keep-data is accepted only together with --fresh.
    const Case cases[] = {
        {{"--at", "nan"}, false},       {{"--at", "1e308"}, false},     {{"--at", "inf"}, false},
        {{"--seconds", "nan"}, false},  {{"--seconds", "-1"}, false},   {{"--seconds", "90000"}, false},
        {{"--at", "2.5x"}, false},      {{"--at", "2.5"}, true},        {{"--seconds", "0"}, true},
        {{"--seconds", "86400"}, true}, {{"--keep-data"}, false},       {{"--fresh", "--keep-data"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front() + (c.args.size() > 1 ? " " + c.args[1] : ""));
        carsmash::AppOptions o;
        const auto code = Parse(c.args, o);
        if (c.accepted) EXPECT_FALSE(code.has_value());
        else EXPECT_TRUE(code.has_value() && *code != 0);
    }
}

TEST(CommandLine, AFreshDataDirectoryIsRemovedAtExitUnlessKept) {
    engine::log::SetQuiet(true);
    for (const bool keep : {false, true}) {
        carsmash::AppOptions o;
        o.headless = true;
        o.fresh = true;
        o.keepData = keep;
        // Declared outside the inner block so the path outlives the runtime, whose destruction is
        // what decides whether the directory stays.
        fs::path dir;
        {
            carsmash::Runtime rt(o);
            dir = rt.dataDir();
            rt.Start();
            for (int i = 0; i < 5; ++i) rt.StepFrame();
            EXPECT_TRUE(fs::exists(dir / "profile.db"));
        }
        EXPECT_EQ(fs::exists(dir), keep) << dir;
        std::error_code ec;
        // Clears the directory left by the keep pass; for the other pass it is already gone, which
        // remove_all does not count as an error.
        fs::remove_all(dir, ec);
    }
}

TEST(CommandLine, ContentWithoutItsScenesEndsTheProgramWithAnError) {
    engine::log::SetQuiet(true);
    // The process id keeps test processes running at the same time out of each other's folder.
    const fs::path empty = fs::temp_directory_path() / ("carsmash_no_scenes_" + std::to_string(::getpid()));
    fs::create_directories(empty);
    // Two ways to lack scenes: a path that does not exist, and a folder that exists but is empty.
    for (const std::string& content : {std::string("/nonexistent"), empty.string()}) {
        SCOPED_TRACE(content);
        std::vector<std::string> args = {"carsmash", "--headless", "--fresh", "--content", content};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        testing::internal::CaptureStderr();
        const int code = carsmash::RunApp(static_cast<int>(argv.size()), argv.data());
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(code, 0);
        EXPECT_NE(said.find("cannot start"), std::string::npos) << said;
        EXPECT_NE(said.find("Splash"), std::string::npos) << said;
    }
    fs::remove_all(empty);
}

// The real program in a child process, stopped by a signal while it would go on for hours.
TEST(CommandLine, EveryRunEndsOnSigtermAndSigint) {
    const std::string program = std::string(CARSMASH_BINARY_DIR) + "/app/carsmash";
    // Checked before forking, since a missing program would otherwise show up only as the child's
    // exit code 127.
    ASSERT_TRUE(fs::exists(program)) << program;
    const fs::path shot = fs::temp_directory_path() / ("carsmash_signal_" + std::to_string(::getpid()) + ".png");
    struct Case {
        std::vector<std::string> args;
        int signal;
    };
    const Case cases[] = {
        {{"--headless", "--fresh", "--seconds", "80000"}, SIGTERM},
        {{"--headless", "--fresh", "--screenshot", shot.string(), "--at", "80000"}, SIGTERM},
        {{"--headless", "--fresh", "--screenshot", shot.string(), "--at", "80000"}, SIGINT},
        {{"--headless", "--fresh", "--autoplay"}, SIGINT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back() + " signal " + std::to_string(c.signal));
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::vector<std::string> args = c.args;
            args.insert(args.begin(), program);
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            // execv finds the end of the arguments by this null pointer.
            argv.push_back(nullptr);
            // The run's own lines are not the test's.
            const int quiet = ::open("/dev/null", O_WRONLY);
            ::dup2(quiet, STDOUT_FILENO);
            ::dup2(quiet, STDERR_FILENO);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        std::this_thread::sleep_for(std::chrono::seconds(2));  // well into the run
        ::kill(child, c.signal);
        int status = 0;
        pid_t done = 0;
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // With WNOHANG, waitpid returns 0 while the child still runs, so the loop polls every 20
        // ms until the child is reaped or 30 seconds have passed.
        while ((done = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // SIGKILL cannot be caught, so the blocking wait that follows ends and leaves no zombie
        // behind.
        if (done == 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            ADD_FAILURE() << "the run ignored the signal";
            continue;
        }
        // WIFEXITED holds only for a normal exit, so a child killed by the signal's default action
        // fails here even though it did stop.
        EXPECT_TRUE(WIFEXITED(status)) << "ended by the signal itself, without closing the profile";
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    std::error_code ec;
    fs::remove(shot, ec);
}

}  // namespace
