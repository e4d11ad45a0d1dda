/*
 * Exercises a sink that writes one JSON record per line, to a file, to memory or to both, together
 * with the functions that parse such text back. The tests push records in through Write, or build
 * lines field by field through Compose, then compare the result as parsed values or as raw text.
 * Lines gain a trailing "t" field once a clock has been set and carry none before that. The rest
 * covers what must survive trouble: odd bytes, several threads writing at once, a path that cannot
 * be opened and a last line cut short.
 */
#include "platform/sdk/jsonl_sink.h"

#include "platform/core/log.h"
#include "analytics_test_support.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <thread>

namespace {

using engine::sdk::JsonlSink;
using engine::sdk::ParseJsonl;
using engine::sdk::ReadJsonlFile;
using Record = nlohmann::ordered_json;

TEST(JsonlSink, AppendsToAnExistingFileOneParsableLinePerRecord) {
    sdk_test::TempDir dir;
    const auto file = dir / "analytics.jsonl";
    sdk_test::WriteFile(file, "{\"sdk\":\"earlier\"}\n");

    // Texts that would break a naive line format: quotes, a newline, a backslash, non-ASCII and
    // a byte that is not UTF-8.
    const std::string tricky = "say \"hi\"\nback\\slash \xC3\xA9";
    {
        // Each sink has its own scope, so the first is destroyed before the second opens the same
        // path.
        JsonlSink sink(file);
        ASSERT_TRUE(sink.HasFile());
        sink.Write(Record{{"sdk", "eventlog"}, {"event", tricky}});
        sink.Write(Record{{"sdk", "network"}, {"name", std::string("bad\xFFutf8")}});
    }
    {
        JsonlSink reopened(file);  // a second run appends after the first
        reopened.Write(Record{{"sdk", "design"}, {"value", 1.5}});
    }

    const std::string text = sdk_test::ReadFile(file);
    // One newline comes from the text already in the file, two from the first sink and one from
    // the second. The newline inside `tricky` must be written as an escape, or the count would be
    // five.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
    EXPECT_EQ(text.back(), '\n');
    const auto lines = ReadJsonlFile(file);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0]["sdk"], "earlier");
    EXPECT_EQ(lines[1]["event"], tricky);
    EXPECT_EQ(lines[2]["sdk"], "network");  // the bad byte is replaced, the record still written
    EXPECT_EQ(lines[3]["value"], 1.5);
    // Fields keep the order they were given in.
    EXPECT_EQ(text.substr(text.find("{\"sdk\":\"design\"")), "{\"sdk\":\"design\",\"value\":1.5}\n");
}

// A line composed in the sink's buffer reads byte for byte as the JSON library writes the same
// record: what the studio's readers of analytics.jsonl already parse.
TEST(JsonlSink, ComposedLinesMatchTheJsonLibraryByteForByte) {
    // The explicit length 7 keeps the NUL inside the string (n, u, l, NUL, x, 0x01, 0x1f); a plain
    // literal would end after three characters. The last five are malformed UTF-8, down to F4 90
    // 80 80, which would be U+110000, one past the highest code point.
    const std::string texts[] = {
        "", "GD_LVL_FinishLine_78", R"({"CareerMode":{"Level_1":"Start"}})", "back\\slash",
        "tab\tnew\nline\rfeed\fbell\b", std::string("nul\0x\x01\x1f", 7), "del\x7f", "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x9A\x97",
        "bad\xFFutf8", "cut \xE2\x82", "overlong \xC0\xAF", "surrogate \xED\xA0\x80", "\xF4\x90\x80\x80 past the end",
    };
    // 0.1 + 0.2 needs 17 digits to survive a round trip, and the last two values have no JSON
    // number at all: the library writes them as null.
    const double numbers[] = {0.0, -0.0, 1.0, 250.0, 0.0125, 0.1 + 0.2, 1e-05, 0.0001, 1e21, 123456789012345.0,
                              1234567890123456.0, -2.5e-300, std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity()};
    JsonlSink sink;
    std::vector<std::string> expected;
    for (const std::string& text : texts) {
        // The text serves as key and as value, so escaping is checked in both places, the empty
        // key included.
        sink.Compose([&](engine::sdk::JsonlLine& line) { line.Text("sdk", "eventlog").Text(text, text); });
        // Indent -1 gives the one-line form, false leaves non-ASCII text unescaped, and `replace`
        // puts U+FFFD where the default handler would throw.
        expected.push_back(Record{{"sdk", "eventlog"}, {text, text}}.dump(-1, ' ', false, Record::error_handler_t::replace));
    }
    for (const double number : numbers) {
        sink.Compose([&](engine::sdk::JsonlLine& line) {
            line.Number("value", number).Integer("status", -7).Flag("on", number > 0).OpenObject("params");
            // The empty inner object followed by another field checks the commas: none after an
            // opening brace, one again after a closing brace.
            line.Number("n", number).OpenObject("inner").CloseObject().Text("after", "x").CloseObject();
        });
        expected.push_back(Record{{"value", number}, {"status", -7}, {"on", number > 0},
                                  {"params", Record{{"n", number}, {"inner", Record::object()}, {"after", "x"}}}}
                               .dump(-1, ' ', false, Record::error_handler_t::replace));
    }
    double now = 3.75;
    sink.SetClock([&now] { return now; });
    sink.Compose([](engine::sdk::JsonlLine& line) { line.Text("sdk", "design").Text("event", "timed"); });
    expected.push_back(R"({"sdk":"design","event":"timed","t":3.75})");
    const auto lines = sink.Lines();
    // This has to stop the test on a mismatch, because the loop below indexes `expected` by the
    // size of `lines`.
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << "line " << i;
}

TEST(JsonlSink, ConcurrentWritersProduceWholeLines) {
    sdk_test::TempDir dir;
    const auto file = dir / "analytics.jsonl";
    JsonlSink sink(file, /*keep_lines=*/true);
    constexpr int kThreads = 6;
    constexpr int kEach = 150;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        // `t` is copied because the loop changes it while the threads run; the sink is shared on
        // purpose.
        writers.emplace_back([&sink, t] {
            for (int i = 0; i < kEach; ++i) {
                // Some lines are longer than a pipe or stdio buffer, to catch split writes.
                const std::string padding(static_cast<std::size_t>((i % 7 == 0) ? 9000 : i), 'x');
                sink.Write(Record{{"thread", t}, {"i", i}, {"pad", padding}});
            }
        });
    }
    for (auto& writer : writers) writer.join();

    const auto lines = ReadJsonlFile(file);
    ASSERT_EQ(lines.size(), std::size_t{kThreads * kEach});
    std::set<std::pair<int, int>> seen;
    // Threads may interleave freely, but each one's own numbers must climb by one: (2,0), (0,0),
    // (2,1) passes, (2,1) before (2,0) does not.
    std::vector<int> next(kThreads, 0);
    for (const auto& line : lines) {
        const int t = line["thread"];
        const int i = line["i"];
        EXPECT_EQ(i, next[t]++) << "each writer's lines stay in its order";
        seen.emplace(t, i);
    }
    // The set drops duplicates, so 900 lines and 900 distinct pairs together mean that no record
    // was lost or written twice.
    EXPECT_EQ(seen.size(), std::size_t{kThreads * kEach});
    EXPECT_EQ(sink.Lines().size(), std::size_t{kThreads * kEach});
}

TEST(JsonlSink, MemorySinkKeepsLinesAndStampsGameTimeWhenGivenAClock) {
    JsonlSink sink;
    EXPECT_FALSE(sink.HasFile());
    sink.Write(Record{{"sdk", "design"}, {"event", "a"}});
    double now = 12.5;
    sink.SetClock([&now] { return now; });
    sink.Write(Record{{"sdk", "design"}, {"event", "b"}});
    EXPECT_EQ(sink.Lines(), (std::vector<std::string>{R"({"sdk":"design","event":"a"})",
                                                      R"({"sdk":"design","event":"b","t":12.5})"}));
}

TEST(JsonlSink, FileThatCannotBeOpenedFallsBackToMemory) {
    engine::log::SetQuiet(true);
    sdk_test::TempDir dir;
    // A regular file cannot have children, so opening a path below it fails whatever rights the
    // test runs with.
    sdk_test::WriteFile(dir / "plain", "not a directory");
    JsonlSink sink(dir / "plain" / "analytics.jsonl");
    EXPECT_FALSE(sink.HasFile());
    sink.Write(Record{{"sdk", "eventlog"}, {"event", "kept"}});
    ASSERT_EQ(sink.Lines().size(), 1u);
    engine::log::SetQuiet(false);
}

TEST(JsonlSink, ReadingBackSkipsBlankLinesAndATornLastLine) {
    engine::log::SetQuiet(true);
    // The input holds a line ending in CRLF, an empty line, a whole record and a record cut off
    // before its value; two of them count.
    const auto records = ParseJsonl(std::string_view("{\"a\":1}\r\n\n{\"b\":2}\n{\"c\":"));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]["a"], 1);
    EXPECT_EQ(records[1]["b"], 2);
    engine::log::SetQuiet(false);
}

}  // namespace
