// The log channel: one formatting rule for every front, and silence when no
// sink is installed.
#include <gtest/gtest.h>

#include <cstdarg>
#include <string>
#include <vector>

#include "log_channel.h"
#include "test_support.h"

namespace {

std::string format_through_channel(const char* format, ...)
{
    char buffer[LOG_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    std::string text = log_format(buffer, format, args);
    va_end(args);
    return text;
}

int s_sink_calls = 0;

void counting_sink(void*, const char*, va_list)
{
    ++s_sink_calls;
}

TEST(LogChannel, KeepsAtMost198CharactersOfOneMessage)
{
    struct Case {
        size_t length;
        size_t survives;
    };
    const Case cases[] = {{0, 0}, {1, 1}, {197, 197}, {198, 198}, {199, 198}, {200, 198}, {1000, 198}};
    for (const Case& c : cases) {
        const std::string message(c.length, 'x');
        const std::string expected(c.survives, 'x');
        EXPECT_EQ(format_through_channel("%s", message.c_str()), expected) << "length " << c.length;

        LogCapture capture;
        log_printf("%s", message.c_str());
        EXPECT_EQ(capture.Text(), expected) << "length " << c.length;
    }
}

TEST(LogChannel, CutsTheFormattedTextNotTheFormat)
{
    // 190 characters of text and a number that takes the message past 198.
    const std::string head(190, '-');
    EXPECT_EQ(format_through_channel("%s%d|%s", head.c_str(), 123456789, "tail"),
              head + "12345678");
}

TEST(LogChannel, FormatsTheConversionsItsCallersUse)
{
    LogCapture capture;
    log_printf("%d %u %s %c %X %0.1f\n", -7, 4000000000u, "text", 'q', 0xBEEF, 12.34);
    log_printf("%*s|\n", 5, "ab");
    EXPECT_EQ(capture.Text(), "-7 4000000000 text q BEEF 12.3\n   ab|\n");
}

// Collects each message the sink is handed as a text of its own.
void listing_sink(void* context, const char* format, va_list args)
{
    char buffer[LOG_BUFFER_SIZE];
    static_cast<std::vector<std::string>*>(context)->push_back(log_format(buffer, format, args));
}

TEST(LogChannel, HandsEveryMessageToTheSinkSeparatelyInOrder)
{
    std::vector<std::string> messages;
    log_channel_set_sink(listing_sink, &messages);
    log_printf("one ");
    log_printf("%s", "");
    log_printf("two\nthree\n");
    log_channel_set_sink(nullptr, nullptr);
    EXPECT_EQ(messages, (std::vector<std::string>{"one ", "", "two\nthree\n"}));
}

TEST(LogChannel, DropsTextWithoutASink)
{
    log_channel_set_sink(counting_sink, nullptr);
    log_printf("counted\n");
    log_channel_set_sink(nullptr, nullptr);
    log_printf("dropped %d\n", 1);
    EXPECT_EQ(s_sink_calls, 1);

    // A capture installed afterwards sees only what comes after it.
    LogCapture capture;
    log_printf("kept\n");
    EXPECT_EQ(capture.Text(), "kept\n");
}

}  // namespace
