// The command line's conventions (outputs kept without -f, failures on
// standard error with one prefix, "-" for the standard streams, the version
// anywhere, ...) as the table in conventions.txt gives them; scripts/
// test-windows runs the same table under Wine.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli_run.h"
#include "scratch.h"
#include "test_support.h"

namespace {

// One line of conventions.txt, split at its first space into key and value. The number counts
// blank and comment lines too, so that a failure's trace names the line as an editor shows it.
struct Line {
    int number;
    std::string key;
    std::string value;
};

// The lines stay in the order of the table, because run_case carries them out one after another
// like a script.
struct Case {
    std::string name;
    std::vector<Line> lines;
};

// A "case" line starts a new case and the lines after it belong to that case; lines ahead of the
// first "case" are dropped.
std::vector<Case> read_cases()
{
    std::ifstream in(std::string(TARNVOLDE_CLI_TESTS_DIR) + "/conventions.txt");
    EXPECT_TRUE(in.good()) << "conventions.txt is missing";
    std::vector<Case> cases;
    std::string text;
    for (int number = 1; std::getline(in, text); ++number) {
        // Only a '#' in the first column makes a comment. An indented line gets an empty key,
        // which run_case reports as unknown.
        if (text.empty() || text[0] == '#')
            continue;
        const size_t space = text.find(' ');
        // Without a space the whole line is the key and the value stays empty, as in a bare "out".
        Line line = {number, text.substr(0, space), space == std::string::npos ? "" : text.substr(space + 1)};
        if (line.key == "case")
            cases.push_back({line.value, {}});
        else if (!cases.empty())
            cases.back().lines.push_back(line);
    }
    return cases;
}

// The arguments of a run line: words apart by spaces, "..." quoting.
std::vector<std::string> words_of(const std::string& text)
{
    std::vector<std::string> words;
    std::string word;
    bool quoted = false;
    // Tells an empty quoted word from no word at all: a "" b gives three words, the middle one
    // empty, while repeated spaces add none.
    bool any = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            if (any)
                words.push_back(word);
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    if (any)
        words.push_back(word);
    return words;
}

// The bytes a table line describes: "sample" is 100 lines of 32 bytes, 3200 in all, and "text:ab"
// is the two bytes after the colon, with no newline added.
std::vector<uint8_t> content_of(const std::string& source)
{
    if (source == "sample") {
        std::string text;
        for (int i = 0; i < 100; ++i)
            text += "0123456789abcdefghijklmnopqrstu\n";
        return std::vector<uint8_t>(text.begin(), text.end());
    }
    EXPECT_EQ(source.rfind("text:", 0), 0u) << source;
    return std::vector<uint8_t>(source.begin() + 5, source.end());
}

std::string text_of(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// "NAME REST": the first word and what follows it.
std::pair<std::string, std::string> split_first(const std::string& text)
{
    const size_t space = text.find(' ');
    return {text.substr(0, space), space == std::string::npos ? "" : text.substr(space + 1)};
}

// Carries out the lines of one case in a fresh folder. Checks look at the latest "run" line above
// them, except "out" and "err", which are gathered and compared at the end. A failed ASSERT leaves
// this function only, so the cases after it still run.
void run_case(const Case& c)
{
    ScratchDir dir;
    CliRun run = {-1, "", ""};
    std::string input;
    bool ran = false;
    std::string out;
    std::string err;
    bool out_exact = false;
    bool err_exact = false;
    for (const Line& line : c.lines) {
        SCOPED_TRACE("conventions.txt:" + std::to_string(line.number));
        const auto [first, rest] = split_first(line.value);
        const std::string path = dir.File(first);
        if (line.key == "file") {
            write_bytes(path, content_of(rest));
        } else if (line.key == "dir") {
            ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
        } else if (line.key == "sparse") {
            write_bytes(path, {});
            // Extends the empty file to the given size without writing any data, so a very large
            // input costs little.
            ASSERT_EQ(truncate(path.c_str(), off_t(std::stoll(rest))), 0);
        } else if (line.key == "append") {
            std::vector<uint8_t> bytes = read_file(path);
            // Two hex digits make a byte, with no spaces between them: "0aff" appends 0x0a and
            // 0xff.
            for (size_t i = 0; i + 1 < rest.size(); i += 2)
                bytes.push_back(uint8_t(std::stoi(rest.substr(i, 2), nullptr, 16)));
            write_bytes(path, bytes);
        } else if (line.key == "cut") {
            std::vector<uint8_t> bytes = read_file(path);
            // The count must not exceed the file's size, since the subtraction is unsigned.
            bytes.resize(bytes.size() - std::stoul(rest));
            write_bytes(path, bytes);
        } else if (line.key == "step") {
            // A preparing command has to succeed, and its result is kept apart from that of "run",
            // so later checks don't see it.
            const CliRun step = run_cli(dir.Path(), words_of(line.value));
            ASSERT_EQ(step.status, 0) << step.err;
        } else if (line.key == "stdin") {
            // Has to stand above the "run" line it feeds, and holds for later runs of the case as
            // well.
            input = path;
        } else if (line.key == "run") {
            const std::vector<std::string> args = words_of(line.value);
            run = input.empty() ? run_cli(dir.Path(), args) : run_cli_with_input(dir.Path(), args, input);
            ran = true;
        } else if (line.key == "status") {
            EXPECT_EQ(run.status, std::stoi(line.value)) << run.err;
        } else if (line.key == "out" || line.key == "err") {
            // Repeated lines add up: "out a" and "out b" expect "a\nb\n". A bare "out" adds
            // nothing but still asks for the exact comparison, so on its own it demands empty
            // output.
            std::string& text = line.key == "out" ? out : err;
            (line.key == "out" ? out_exact : err_exact) = true;
            if (!line.value.empty())
                text += line.value + "\n";
        } else if (line.key == "out~") {
            EXPECT_NE(run.out.find(line.value), std::string::npos) << run.out;
        } else if (line.key == "err~") {
            EXPECT_NE(run.err.find(line.value), std::string::npos) << run.err;
        } else if (line.key == "out=") {
            EXPECT_TRUE(run.out == text_of(read_file(path))) << "standard output is not " << first;
        } else if (line.key == "same") {
            EXPECT_TRUE(read_file(path) == read_file(dir.File(rest))) << first << " and " << rest;
        } else if (line.key == "has") {
            EXPECT_TRUE(file_exists(path)) << first;
        } else if (line.key == "gone") {
            EXPECT_FALSE(file_exists(path)) << first;
        } else if (line.key == "holds") {
            EXPECT_TRUE(read_file(path) == content_of(rest)) << first;
        } else {
            ADD_FAILURE() << "unknown key " << line.key;
        }
    }
    EXPECT_TRUE(ran) << "the case has no run line";
    // Compared only now, when all expected lines are gathered; a case without "out" lines leaves
    // standard output unchecked here.
    if (out_exact) {
        EXPECT_EQ(run.out, out);
    }
    if (err_exact) {
        EXPECT_EQ(run.err, err);
    }
}

TEST(CliConventions, EveryCaseOfTheTableHolds)
{
    const std::vector<Case> cases = read_cases();
    // With an empty or shortened table the loop below would pass having checked little or nothing.
    EXPECT_GT(cases.size(), 20u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run_case(c);
    }
}

}  // namespace
