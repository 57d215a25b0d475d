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
    va_list args;
    va_start(args, format);
    std::string text = log_format(format, args);
    va_end(args);
    return text;
}

// Nothing resets this count, so another test that installs counting_sink would change the 1 that
// DropsTextWithoutASink expects.
int s_sink_calls = 0;

void counting_sink(void*, const char*, va_list)
{
    ++s_sink_calls;
}

// Keeps every message it receives as one entry.
void recording_sink(void* context, const char* format, va_list args)
{
    static_cast<std::vector<std::string>*>(context)->push_back(log_format(format, args));
}

TEST(LogChannel, KeepsEveryMessageWhole)
{
    // A log line naming a long path once lost its end past 198 characters.
    for (size_t length : {size_t{0}, size_t{1}, size_t{198}, size_t{199}, size_t{255},
                          size_t{256}, size_t{100000}}) {
        const std::string message(length, 'x');
        EXPECT_EQ(format_through_channel("%s", message.c_str()), message) << "length " << length;

        LogCapture capture;
        log_printf("%s|%d\n", message.c_str(), 123456789);
        EXPECT_EQ(capture.Text(), message + "|123456789\n") << "length " << length;
    }
}

TEST(LogChannel, FormatsTheConversionsItsCallersUse)
{
    LogCapture capture;
    log_printf("%d %u %s %c %X %0.1f\n", -7, 4000000000u, "text", 'q', 0xBEEF, 12.34);
    // The width comes from the argument 5, which pads "ab" with three spaces.
    log_printf("%*s|\n", 5, "ab");
    EXPECT_EQ(capture.Text(), "-7 4000000000 text q BEEF 12.3\n   ab|\n");
}

TEST(LogChannel, HandsEveryMessageToTheSinkSeparatelyInOrder)
{
    std::vector<std::string> received;
    log_channel_set_sink(recording_sink, &received);
    log_printf("one ");
    log_printf("%s", "");
    log_printf("two\nthree\n");
    log_channel_set_sink(nullptr, nullptr);
    EXPECT_EQ(received, (std::vector<std::string>{"one ", "", "two\nthree\n"}));
}

TEST(LogChannel, DropsTextWithoutASink)
{
    log_channel_set_sink(counting_sink, nullptr);
    log_printf("counted\n");
    // From here a message has nowhere to go, so the count must stay at 1.
    log_channel_set_sink(nullptr, nullptr);
    log_printf("dropped %d\n", 1);
    EXPECT_EQ(s_sink_calls, 1);

    // A capture installed afterwards sees only what comes after it.
    LogCapture capture;
    log_printf("kept\n");
    EXPECT_EQ(capture.Text(), "kept\n");
}

}  // namespace
