// Composes stored streams directly in reading order, the way a decoder on the
// target consumes them. It shares no code with the stream writer, so that the
// writer's output can be checked against it byte for byte, and it makes the
// small hand-made streams of the decoder's tests.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

class StreamComposer {
public:
    // `count` bits of `value`, most significant first, as the reader assembles them.
    StreamComposer& Bits(int count, uint32_t value)
    {
        for (int i = count - 1; i >= 0; --i)
            m_events.push_back({false, static_cast<uint8_t>((value >> i) & 1)});
        return *this;
    }

    // The unary code k: k 0 bits, then a 1 bit.
    StreamComposer& Unary(int k)
    {
        for (int i = 0; i < k; ++i)
            Bits(1, 0);
        return Bits(1, 1);
    }

    StreamComposer& Raw(uint8_t byte)
    {
        m_events.push_back({true, byte});
        return *this;
    }

    // The 52 four-bit widths: lengths, offsets for length 3 and more, for 2, for 1.
    StreamComposer& Table(const std::vector<int>& widths)
    {
        m_widths = widths;
        m_widths.resize(52, 0);
        for (int w : m_widths)
            Bits(4, static_cast<uint32_t>(w));
        return *this;
    }

    StreamComposer& Literal(uint8_t byte) { return Bits(1, 1).Raw(byte); }

    // A match coded with the classes of the last table: length slot, then the
    // offset selector of the length's group, each with its value bits.
    StreamComposer& Match(int length, int offset)
    {
        const int length_slot = SlotOf(0, 16, length);
        Bits(1, 0).Unary(length_slot).Bits(m_widths[length_slot], length - Base(0, length_slot));
        const int first = length == 1 ? 48 : length == 2 ? 32 : 16;
        const int offset_slot = SlotOf(first, length == 1 ? 4 : 16, offset);
        Bits(length == 1 ? 2 : 4, offset_slot - first);
        return Bits(m_widths[offset_slot], offset - Base(first, offset_slot));
    }

    StreamComposer& LiteralRun(const std::vector<uint8_t>& bytes)
    {
        Bits(1, 0).Unary(17).Bits(16, static_cast<uint32_t>(bytes.size()));
        for (uint8_t b : bytes)
            Raw(b);
        return *this;
    }

    StreamComposer& End() { return Bits(1, 0).Unary(16); }

    // The stored bytes. Byte 0 takes the leftover bits (total modulo 8) below
    // its sentinel; every later byte of bits is loaded, and placed, only when
    // a bit is needed, so a raw byte lands after the byte of bits in use.
    std::vector<uint8_t> Bytes() const
    {
        size_t bit_count = 0;
        for (const Event& e : m_events)
            bit_count += e.raw ? 0 : 1;
        const int leftover = static_cast<int>(bit_count % 8);
        std::vector<uint8_t> out{static_cast<uint8_t>(1u << leftover)};
        size_t current = 0;
        int used = 0;
        int capacity = leftover;
        for (const Event& e : m_events) {
            if (e.raw) {
                out.push_back(e.value);
                continue;
            }
            if (used == capacity) {
                out.push_back(0);
                current = out.size() - 1;
                used = 0;
                capacity = 8;
            }
            out[current] = static_cast<uint8_t>(out[current] | (e.value << used));
            used += 1;
        }
        return out;
    }

private:
    struct Event {
        bool raw;
        uint8_t value;
    };

    int Base(int first, int slot) const
    {
        int base = 1;
        for (int s = first; s < slot; ++s)
            base += 1 << m_widths[s];
        return base;
    }

    int SlotOf(int first, int slots, int value) const
    {
        for (int s = first; s < first + slots; ++s) {
            if (value < Base(first, s) + (1 << m_widths[s]))
                return s;
        }
        std::abort();  // not codable: the caller's table is wrong
    }

    std::vector<Event> m_events;
    std::vector<int> m_widths = std::vector<int>(52, 0);
};
