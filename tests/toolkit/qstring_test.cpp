#include "toolkit/qstring.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

#include "toolkit/qbitfield.h"
#include "toolkit/qmemorystream.h"
#include "toolkit/stllist.h"

namespace {

TEST(QString, SetTextRule) {
    struct Case {
        const char* text;
        int32_t length;
        const char* want;  // null: empty with a null text
    };
    const Case cases[] = {
        {nullptr, 5, "     "},   // null text with a length gives spaces
        {"", 3, "   "},          // so does an empty text
        {"abc", 10, "abc"},      // copy stops at the zero byte
        {"abc", -1, "abc"},      // negative length measures
        {"abcdef", 2, "ab"},     // at most length bytes
        {"", 0, nullptr},        // empty
        {nullptr, -1, nullptr},  // null
        {"abc", 0, nullptr},     // length 0 empties
    };
    for (const auto& c : cases) {
        QString s("previous");
        s.SetText(c.text, c.length);
        if (!c.want) {
            EXPECT_EQ(s.text, nullptr) << c.length;
            EXPECT_TRUE(s.IsEmpty());
        } else {
            ASSERT_NE(s.text, nullptr);
            EXPECT_STREQ(s.text, c.want);
            EXPECT_EQ(s.length, static_cast<int32_t>(std::strlen(c.want)));
        }
    }
    QString self("abc");
    self.SetText(self.text + 1, -1);  // filling from its own text
    EXPECT_EQ(self, "bc");
}

TEST(QString, ConcatAndNumbers) {
    EXPECT_EQ(QString::Concat(QString(), QString()).text, nullptr);
    EXPECT_EQ(QString::Concat(QString("ab"), QString()), "ab");
    EXPECT_EQ(QString::Concat(QString(), QString("cd")), "cd");
    EXPECT_EQ(QString::Concat(QString("ab"), QString("cd")), "abcd");
    EXPECT_EQ(QString::ConcatCStr(QString("ab"), nullptr), "ab");
    EXPECT_EQ(QString::ConcatCStr(QString(), "x"), "x");
    EXPECT_EQ(QString::ConcatCStr(QString("ab"), "x"), "abx");

    EXPECT_EQ(QString::SetInt(-12), "-12");
    EXPECT_EQ(QString::SetInt(0), "0");
    EXPECT_EQ(QString::SetInt(INT32_MIN), "-2147483648");
    EXPECT_EQ(QString::FromInt(0), "0");
    EXPECT_EQ(QString::FromInt(10000000000LL), "10000000000");
    EXPECT_EQ(QString::FromInt(INT64_MAX), "9223372036854775807");
}

TEST(QString, ParseDecimal) {
    struct Case {
        const char* text;
        int32_t want;
    };
    const Case cases[] = {
        {"42abc", 42},  // stops at the first other character
        {"-7", -7},     // minus sign
        {"+5", 0},      // no plus sign
        {" 5", 0},      // no leading blanks
        {"-", 0},       // lone minus
        {"", 0},        // empty
        {nullptr, 0},   // null
        {"2147483647", 2147483647},
        {"4294967297", 1},  // low 32 bits, no overflow check
        {"-2147483648", INT32_MIN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseDecimal(c.text), c.want) << (c.text ? c.text : "null");
}

TEST(StlList, GrowthRule) {
    StlList l;
    int dummy;
    l.Add(&dummy);
    EXPECT_EQ(l.capacity, 128);
    for (int i = 1; i < 128; ++i) l.Add(&dummy);
    EXPECT_EQ(l.capacity, 128);
    l.Add(&dummy);  // the 129th
    EXPECT_EQ(l.capacity, 1128);
    while (l.count < 1129) l.Add(&dummy);
    EXPECT_EQ(l.capacity, 2128);

    void** kept = l.items;
    l.ForEachAndReset(nullptr, nullptr);
    EXPECT_EQ(l.count, 0);
    for (int i = 0; i < 2128; ++i) l.Add(&dummy);  // the kept capacity takes them
    EXPECT_EQ(l.items, kept);
    EXPECT_EQ(l.capacity, 2128);
}

// A list of a large torrent's files or a record's items: past a few thousand it grows by half
// its capacity, so adding n items copies a small multiple of n slots, not n squared over 2000.
TEST(StlList, LongListGrowsByHalfItsCapacity) {
    StlList l;
    int64_t copied = 0;
    int32_t growths = 0;
    for (intptr_t i = 0; i < 1000000; ++i) {
        void** before = l.items;
        int32_t kept = l.count;
        l.Add(reinterpret_cast<void*>(i));
        if (l.items != before) {
            copied += kept;
            ++growths;
        }
    }
    EXPECT_LE(copied, 3 * int64_t(l.count)) << growths << " growths";
    EXPECT_GE(l.capacity, l.count);
    EXPECT_EQ(l.IndexOf(reinterpret_cast<void*>(intptr_t(999999))), 999999);
    EXPECT_EQ(l.At<void>(123456), reinterpret_cast<void*>(intptr_t(123456)));
}

TEST(StlList, RemoveIterateAndFree) {
    int a = 0, b = 0, c = 0;
    StlList l;
    EXPECT_EQ(l.IndexOf(&a), -1);
    EXPECT_FALSE(l.Remove(&a));
    for (void* p : {(void*)&a, (void*)&b, (void*)&a, (void*)&c, (void*)&a}) l.Add(p);
    EXPECT_EQ(l.RemoveAll(&a), 3);
    ASSERT_EQ(l.count, 2);
    EXPECT_EQ(l.items[0], &b);
    EXPECT_EQ(l.items[1], &c);
    EXPECT_TRUE(l.Remove(&b));
    EXPECT_EQ(l.IndexOf(&c), 0);

    l.Add(&a);
    std::string seen;
    l.ResetCursor();
    while (void* p = l.Next()) seen += p == &a ? 'a' : p == &c ? 'c' : '?';
    EXPECT_EQ(seen, "ca");

    int calls = 0;
    l.ForEachAndFree(
        [](void*, int32_t index, void* arg) {
            ++*static_cast<int*>(arg);
            return index < 0;  // stop after the first
        },
        &calls);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(l.items, nullptr);
    EXPECT_EQ(l.count, 0);
    EXPECT_EQ(l.capacity, 0);
}

std::string Lines(const QStringList& l) {
    std::string out;
    for (int32_t i = 0; i < l.Count(); ++i) out += "[" + l.Get(i)->Str() + "]";
    return out;
}

TEST(QStringList, SplitLines) {
    struct Case {
        const char* text;
        int32_t count;
        const char* lines;
    };
    const Case cases[] = {
        {"a\r\n\r\nb", 3, "[a][][b]"},  // CR LF is one break
        {"a\n", 1, "[a]"},              // no empty last line
        {"a\n\rb", 3, "[a][][b]"},      // LF CR are two breaks
        {"a\rb\nc", 3, "[a][b][c]"},    // lone CR and LF
        {"", 0, ""},
        {nullptr, 0, ""},
    };
    for (const auto& c : cases) {
        QStringList l;
        EXPECT_EQ(SplitLines(l, c.text), c.count);
        EXPECT_EQ(Lines(l), c.lines);
    }
    QStringList l;
    SplitLines(l, "x");
    SplitLines(l, "y\nz");  // appends, never clears
    EXPECT_EQ(Lines(l), "[x][y][z]");
}

TEST(QStringList, AssignCopiesTextsAndTags) {
    QStringList src, dst;
    src.Add("one", -1, 7);
    src.Add(nullptr, 0, 9);
    src.list.cursor = 2;
    dst.Add("old", -1, 0);
    dst.Assign(src);
    EXPECT_EQ(Lines(dst), "[one][]");
    EXPECT_EQ(dst.Get(0)->tag, 7);
    EXPECT_EQ(dst.Get(1)->tag, 9);
    EXPECT_EQ(src.list.cursor, 2);  // the source's cursor is restored
    EXPECT_NE(dst.Get(0)->text, src.Get(0)->text);
    dst.Assign(dst);  // onto itself: nothing
    EXPECT_EQ(Lines(dst), "[one][]");
}

TEST(QMemoryStream, GrowthRule) {
    QMemoryStream s;
    uint8_t ten[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(s.Append(ten, 10), 10);
    EXPECT_EQ(s.capacity, 2058);
    EXPECT_EQ(s.length, 10);
    EXPECT_EQ(s.data[10], 0);
    std::string big(3000, 'x');
    EXPECT_EQ(s.Append(big.data(), 3000), 3000);
    EXPECT_EQ(s.capacity, 5058);  // grown by n alone, n being 2048 or more
    EXPECT_EQ(s.length, 3010);
    EXPECT_EQ(s.data[3010], 0);

    EXPECT_EQ(s.Append(nullptr, 5), 0);
    EXPECT_EQ(s.Append(ten, 0), 0);
    EXPECT_EQ(s.Append(ten, INT32_MAX), 0);  // cannot grow: fails, nothing changes
    EXPECT_EQ(s.length, 3010);
    EXPECT_EQ(s.capacity, 5058);
    EXPECT_EQ(std::memcmp(s.data, ten, 10), 0);
}

// Appends of every size from 0 to past 2048, then a few large ones: after each the content is
// all that was appended with a zero byte behind it (and one at the capacity), and the bytes
// copied by all growths together stay a small multiple of the content: a buffer that grew by
// each append alone would copy its whole content every few appends.
TEST(QMemoryStream, EverySizeKeepsContentAndGrowsGeometrically) {
    QMemoryStream s;
    std::string mirror;
    int64_t copied = 0;
    int32_t growths = 0;
    std::string bytes;
    auto append = [&](int32_t n) {
        bytes.resize(size_t(n));
        for (int32_t k = 0; k < n; ++k) bytes[size_t(k)] = char('a' + (mirror.size() + k) % 26);
        const uint8_t* before = s.data;
        int32_t kept = s.length;
        ASSERT_EQ(s.Append(bytes.data(), n), n) << "append of " << n;
        mirror += bytes;
        if (s.data != before) {
            copied += kept;
            ++growths;
            // A growth moves the old bytes: the whole content is compared then.
            ASSERT_EQ(std::string_view(s.c_str(), size_t(s.length)), mirror) << "size " << n;
        }
        ASSERT_EQ(s.length, int32_t(mirror.size()));
        ASSERT_GE(s.capacity, s.length);
        ASSERT_EQ(std::memcmp(s.data + s.length - n, bytes.data(), size_t(n)), 0) << n;
        ASSERT_EQ(s.data[s.length], 0) << "after an append of " << n;
        ASSERT_EQ(s.data[s.capacity], 0) << "after an append of " << n;
    };
    EXPECT_EQ(s.Append("x", 0), 0);  // nothing to append: no buffer yet
    EXPECT_EQ(s.data, nullptr);
    for (int32_t n = 1; n <= 2100; ++n) append(n);
    for (int32_t n : {4095, 4096, 65536, 1 << 20, 7, 1}) append(n);
    EXPECT_EQ(std::string_view(s.c_str(), size_t(s.length)), mirror);
    EXPECT_LE(copied, 3 * int64_t(s.length) + 16384) << growths << " growths";
    EXPECT_LE(growths, 40);
    EXPECT_EQ(s.Append(bytes.data(), 0), 0);  // nothing appended, nothing changed
    EXPECT_EQ(s.length, int32_t(mirror.size()));
}

TEST(QMemoryStream, ReuseAfterEmptyingAndFree) {
    QMemoryStream s;
    std::string big(100000, 'q');
    ASSERT_EQ(s.Append(big.data(), int64_t(big.size())), 100000);
    // Emptied in place, as the HTTP client does: the buffer is kept and written from the start.
    const uint8_t* kept = s.data;
    int32_t capacity = s.capacity;
    s.length = 0;
    s.data[0] = 0;
    ASSERT_EQ(s.Append("abc", 3), 3);
    EXPECT_EQ(s.data, kept);
    EXPECT_EQ(s.capacity, capacity);
    EXPECT_STREQ(s.c_str(), "abc");

    s.Free();
    EXPECT_EQ(s.data, nullptr);
    EXPECT_EQ(s.length, 0);
    EXPECT_EQ(s.capacity, 0);
    EXPECT_STREQ(s.c_str(), "");
    ASSERT_EQ(s.Append("xy", 2), 2);  // grows as a new stream does
    EXPECT_EQ(s.capacity, 2050);
    EXPECT_STREQ(s.c_str(), "xy");

    // A negative length is taken as empty.
    s.length = -4;
    ASSERT_EQ(s.Append("z", 1), 1);
    EXPECT_STREQ(s.c_str(), "z");
    EXPECT_EQ(s.length, 1);
}

std::string Bits(const QBitField& b) {
    std::string out;
    for (int32_t i = 0; i < b.size; ++i) {
        if (i) out += ' ';
        for (int bit = 7; bit >= 0; --bit) out += (b.bytes[i] >> bit) & 1 ? '1' : '0';
    }
    return out;
}

void Fill(QBitField& b, std::initializer_list<uint8_t> bytes) {
    b.Free();
    b.bytes = new uint8_t[bytes.size()];
    b.size = static_cast<int32_t>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), b.bytes);
}

TEST(QBitField, OrAndCount) {
    QBitField empty, three, two;
    Fill(three, {0xFF, 0x80, 0x01});
    EXPECT_EQ(three.Count(), 10);
    EXPECT_EQ(empty.Count(), 0);

    empty.Or(three);  // an empty field takes a copy
    EXPECT_EQ(Bits(empty), "11111111 10000000 00000001");
    EXPECT_NE(empty.bytes, three.bytes);

    Fill(two, {0x00, 0x01});
    two.Or(three);  // only the shorter size, own size kept
    EXPECT_EQ(Bits(two), "11111111 10000001");

    QBitField none;
    two.Or(none);
    EXPECT_EQ(two.size, 2);
}

TEST(QBitField, AllocateGetSetAndSetFirst) {
    QBitField b;
    b.Allocate(10);  // rounded up to whole bytes, all clear
    EXPECT_EQ(Bits(b), "00000000 00000000");
    const struct {
        int32_t bit;
        bool on;
        const char* after;
    } steps[] = {
        {0, true, "10000000 00000000"},   // the most significant bit of byte 0 is bit 0
        {9, true, "10000000 01000000"},   // a bit of the second byte
        {15, true, "10000000 01000001"},  // a spare bit inside the last byte is still a bit
        {16, true, "10000000 01000001"},  // past the field: nothing
        {-1, true, "10000000 01000001"},  // negative: nothing
        {0, false, "00000000 01000001"},  // cleared
    };
    for (const auto& s : steps) {
        b.Set(s.bit, s.on);
        EXPECT_EQ(Bits(b), s.after) << "bit " << s.bit;
    }
    EXPECT_TRUE(b.Get(9));
    EXPECT_FALSE(b.Get(8));
    EXPECT_FALSE(b.Get(16));
    EXPECT_FALSE(b.Get(-1));

    b.SetFirst(10);  // the spare bits of the last byte are cleared too
    EXPECT_EQ(Bits(b), "11111111 11000000");
    b.SetFirst(0);
    EXPECT_EQ(Bits(b), "00000000 00000000");

    const uint8_t wire[3] = {0xA0, 0x00, 0x01};
    b.Assign(wire, 3);  // a copy, size in bytes
    EXPECT_EQ(Bits(b), "10100000 00000000 00000001");
    EXPECT_NE(b.bytes, wire);

    b.Allocate(0);
    EXPECT_TRUE(b.IsEmpty());
    QBitField none;
    EXPECT_FALSE(none.Get(0));
    none.Set(0, true);  // an empty field stays empty
    EXPECT_TRUE(none.IsEmpty());
}

}  // namespace
