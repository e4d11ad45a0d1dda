// Plays the game on autoplay against one data directory and kills it with SIGKILL at random
// moments (a fixed seed). After each kill the profile must pass SQLite's integrity check and
// hold exactly the state of the last commit the game reported as saved, or of the one it was
// making when it died. The game reports its commits in the save journal (CARSMASH_SAVE_JOURNAL).
//
// carsmash_kill_test --game PATH --dir DIR [--kills N] [--seed S] [--max-ms M]

#include <sqlite3.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

using Profile = std::map<std::string, int>;

std::string Unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Applies "key=value", "-key" and "!clear" words to a state.
void Apply(std::istringstream& words, Profile& state) {
    std::string word;
    while (words >> word) {
        if (word == "!clear") {
            state.clear();
        } else if (word[0] == '-') {
            state.erase(Unescape(word.substr(1)));
        } else if (const auto eq = word.rfind('='); eq != std::string::npos) {
            state[Unescape(word.substr(0, eq))] = std::stoi(word.substr(eq + 1));
        }
    }
}

struct Journal {
    std::optional<Profile> loaded;  // what the game read at start, when it got that far
    Profile saved;                  // after the last "saved" line
    std::optional<Profile> pending; // a commit begun and not reported
    int commits = 0;
};

// Only whole lines count: a kill can stop the game before a line is written, never inside one.
Journal ReadJournal(const fs::path& file, const Profile& before) {
    Journal journal;
    journal.saved = before;
    std::ifstream in(file);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        std::istringstream words(text.substr(start, end - start));
        std::string verb;
        words >> verb;
        if (verb == "load") {
            Profile state;
            Apply(words, state);
            journal.loaded = state;
            journal.saved = state;
            journal.pending.reset();
        } else if (verb == "begin") {
            std::string number;
            words >> number;
            Profile state = journal.saved;  // a retried commit starts again from the last saved one
            Apply(words, state);
            journal.pending = state;
        } else if (verb == "saved" && journal.pending) {
            journal.saved = *journal.pending;
            journal.pending.reset();
            ++journal.commits;
        }
    }
    return journal;
}

std::string Describe(const Profile& profile) {
    std::string text = "{";
    for (const auto& [key, value] : profile) text += " " + key + "=" + std::to_string(value);
    return text + " }";
}

// Opens the profile as the next launch would (replaying its write-ahead log) and reads it.
bool ReadProfile(const fs::path& file, Profile& rows, std::string& error) {
    rows.clear();
    if (!fs::exists(file)) return true;  // killed before the game made it
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.string().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        error = std::string("cannot open the profile: ") + sqlite3_errmsg(db);
        sqlite3_close(db);
        return false;
    }
    sqlite3_stmt* stmt = nullptr;
    bool ok = sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr) == SQLITE_OK &&
              sqlite3_step(stmt) == SQLITE_ROW;
    const std::string verdict = ok ? reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)) : "no answer";
    sqlite3_finalize(stmt);
    if (verdict != "ok") {
        error = "integrity check: " + verdict;
        sqlite3_close(db);
        return false;
    }
    // A file the game created but had not yet given its table holds nothing.
    if (sqlite3_prepare_v2(db, "SELECT key, value FROM prefs", -1, &stmt, nullptr) == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW)
            rows[reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))] = sqlite3_column_int(stmt, 1);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return true;
}

pid_t Launch(const std::string& game, const fs::path& dir, const fs::path& journal, unsigned seed) {
    const std::string dataDir = dir.string();
    const std::string seedText = std::to_string(seed);
    const pid_t pid = fork();
    if (pid != 0) return pid;
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives the test
    setenv("CARSMASH_SAVE_JOURNAL", journal.c_str(), 1);
    const int log = open((dir / "last-run.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (log >= 0) {
        dup2(log, 1);
        dup2(log, 2);
    }
    execl(game.c_str(), game.c_str(), "--headless", "--autoplay", "--data-dir", dataDir.c_str(), "--seed",
          seedText.c_str(), static_cast<char*>(nullptr));
    _exit(127);
}

}  // namespace

int main(int argc, char** argv) {
    std::string game;
    fs::path dir;
    int kills = 30;
    unsigned seed = 1;
    int maxMs = 1500;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--game") game = argv[i + 1];
        else if (flag == "--dir") dir = argv[i + 1];
        else if (flag == "--kills") kills = std::atoi(argv[i + 1]);
        else if (flag == "--seed") seed = static_cast<unsigned>(std::strtoul(argv[i + 1], nullptr, 10));
        else if (flag == "--max-ms") maxMs = std::atoi(argv[i + 1]);
    }
    if (game.empty() || dir.empty() || kills <= 0 || maxMs <= 0) {
        std::fprintf(stderr, "usage: %s --game PATH --dir DIR [--kills N] [--seed S] [--max-ms M]\n", argv[0]);
        return 2;
    }
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path journal = dir / "saves.journal";
    const fs::path profile = dir / "profile.db";

    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delay(0, maxMs);
    Profile verified;  // what the file held after the last kill
    int commits = 0, failures = 0, midCommit = 0;
    const auto started = std::chrono::steady_clock::now();
    for (int kill = 1; kill <= kills; ++kill) {
        fs::remove(journal);
        const pid_t child = Launch(game, dir, journal, seed + static_cast<unsigned>(kill));
        if (child < 0) {
            std::perror("fork");
            return 1;
        }
        const int ms = delay(random);
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            std::fprintf(stderr, "kill %d: the game ended by itself (status %d) before the kill at %d ms; see %s\n",
                         kill, status, ms, (dir / "last-run.log").c_str());
            return 1;
        }
        ::kill(child, SIGKILL);
        waitpid(child, &status, 0);

        const Journal reported = ReadJournal(journal, verified);
        Profile rows;
        std::string error;
        if (!ReadProfile(profile, rows, error)) {
            std::fprintf(stderr, "kill %d at %d ms: %s\n", kill, ms, error.c_str());
            ++failures;
            break;
        }
        if (reported.loaded && *reported.loaded != verified) {
            std::fprintf(stderr, "kill %d at %d ms: the game loaded %s, the file held %s\n", kill, ms,
                         Describe(*reported.loaded).c_str(), Describe(verified).c_str());
            ++failures;
        }
        const bool asSaved = rows == reported.saved;
        const bool asPending = reported.pending && rows == *reported.pending;
        if (!asSaved && !asPending) {
            std::fprintf(stderr, "kill %d at %d ms: the file holds %s\n  last reported saved: %s\n", kill, ms,
                         Describe(rows).c_str(), Describe(reported.saved).c_str());
            if (reported.pending) std::fprintf(stderr, "  being saved: %s\n", Describe(*reported.pending).c_str());
            ++failures;
            break;
        }
        midCommit += asPending && !asSaved;
        commits += reported.commits;
        verified = rows;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const auto level = verified.find("LevelNo");
    std::printf("kill test: %d kills (seed %u, up to %d ms each) in %.0f s: %d commits reported, %d kills inside a "
                "commit that then held, %d failures; the profile ends on level index %d with %d coins\n",
                kills, seed, maxMs, seconds, commits, midCommit, failures,
                level == verified.end() ? 0 : level->second, verified.count("Coins") ? verified["Coins"] : 0);
    return failures == 0 ? 0 : 1;
}
