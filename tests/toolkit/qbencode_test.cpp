#include "toolkit/qbencode.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/sys/sysfile.h"
#include "tests/support/sandbox.h"

namespace {

using Root = std::unique_ptr<QElement>;

Root Parse(const std::string& s) {
    return Root(BencodeParse(s.c_str(), int32_t(s.size())));
}

std::string Encode(QElement* e, bool* ok = nullptr) {
    QMemoryStream out;
    bool r = BencodeEncode(e, out);
    if (ok) *ok = r;
    return std::string(reinterpret_cast<const char*>(out.data ? out.data : (const uint8_t*)""),
                       size_t(out.length));
}

std::string TextOf(QElement* e) {
    return e ? std::string(e->text, size_t(e->length)) : "<null>";
}

// Renders a tree as a picture: items as text, "#n" for an attached integer, containers bracketed.
std::string Picture(QElement* e) {
    if (!e) return "<null>";
    if (e->GetType() == etInteger)
        return e->integer ? TextOf(e) + "#" + std::to_string(e->integer) : TextOf(e);
    std::string s = e->GetType() == etDictionary ? "{" : "[";
    for (int32_t i = 0; i < e->Count(); ++i) s += (i ? " " : "") + Picture(e->ChildAt(i));
    return s + (e->GetType() == etDictionary ? "}" : "]");
}

// ---- Dialect: texts that parse, their tree and their canonical encoding ---------------------

struct GoodCase {
    std::string input;
    const char* picture;
    const char* encoded;
    int32_t used;  // encodedLength of the root
};

TEST(BencodeDialect, ParsesAndEncodesTheDialect) {
    const GoodCase cases[] = {
        {"d8:intervali1800ee", "{interval#1800}", "d8:intervali1800ee",
         18},  // integer held by its key
        {"d3:fooi5e3:bar3:baze", "{foo#5 bar baz}", "d3:fooi5e3:bar3:baze",
         20},                                                        // key, then key + value
        {"D3:FOOi7eE", "{FOO#7}", "d3:FOOi7ee", 10},                 // upper-case container letters
        {"L1:aE", "[a]", "l1:ae", 5},                                // upper-case list
        {"3:fooi0e", "foo", "3:foo", 8},                             // integer 0 is dropped
        {"3:fooI12e", "foo#12", "3:fooi12e", 9},                     // "I" opens an integer part
        {"003:abc", "abc", "3:abc", 7},                              // leading zeros of a count
        {"3xy:abc", "abc", "3:abc", 7},                              // bytes before the ":"
        {"1:ai42xxe", "a#42", "1:ai42e", 9},                         // bytes after the digits
        {"1:ai-5e", "a#-5", "1:ai-5e", 7},                           // negative integer
        {"1:ai007e", "a#7", "1:ai7e", 8},                            // leading zeros of an integer
        {"0:", "", "0:", 2},                                         // empty string parses
        {"de", "{}", "de", 2},                                       // empty dictionary
        {"le", "[]", "le", 2},                                       // empty list
        {"dE", "{}", "de", 2},                                       // upper-case close
        {"d1:a1:bexyz", "{a b}", "d1:a1:be", 8},                     // text after the root ignored
        {"ld1:ai1eel1:bee", "[{a#1} [b]]", "ld1:ai1eel1:bee", 15},   // nesting
        {"1:ai2147483648e", "a#2147483648", "1:ai2147483648e", 15},  // 64-bit integers read exactly
        {"1:ai-9223372036854775808e", "a#-9223372036854775808", "1:ai-9223372036854775808e", 25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        Root r = Parse(c.input);
        ASSERT_TRUE(r);
        EXPECT_EQ(Picture(r.get()), c.picture);
        EXPECT_EQ(r->encodedLength, c.used);
        EXPECT_EQ(r->source, c.input.c_str());
        bool ok = false;
        EXPECT_EQ(Encode(r.get(), &ok), c.encoded);
        EXPECT_TRUE(ok);
    }
}

TEST(BencodeDialect, ZeroBytesInsideStringsAreKeptAndCounted) {
    std::string in("d3:a\0bi9e4:\0\0\0\0e", 16);
    Root r = Parse(in);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->Count(), 2);
    EXPECT_EQ(TextOf(r->ChildAt(0)), std::string("a\0b", 3));
    EXPECT_EQ(r->ChildAt(0)->integer, 9);
    EXPECT_EQ(r->ChildAt(1)->length, 4);
    EXPECT_EQ(Encode(r.get()), in);
    // A zero byte where an element should start ends the content: the close is missing.
    EXPECT_FALSE(Parse(std::string("d1:a\0e", 6)));
}

TEST(BencodeDialect, SourceAndLengthSpanTheExactInputBytes) {
    std::string in = "d4:infod6:lengthi5ee3:xyz3:abce";
    Root r = Parse(in);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->source, in.c_str());
    QElement* info = r->ChildAt(1);
    ASSERT_EQ(info->GetType(), etDictionary);
    EXPECT_EQ(std::string(info->source, size_t(info->encodedLength)), "d6:lengthi5ee");
}

// ---- Hostile and malformed input fails cleanly ----------------------------------------------

struct BadCase {
    std::string input;
    int32_t scalarResult;  // result of a scalar Parse; 99 when not a scalar text
};

TEST(BencodeDialect, MalformedAndHostileInputGivesNoTree) {
    const BadCase cases[] = {
        {"li5ee", 99},                      // an integer with no string before it
        {"i5e", 0},                         // an integer alone
        {"ld1:aei5ee", 99},                 // an integer after a container
        {"5:abc", -3},                      // count runs past the end
        {"3abc", -1},                       // no colon
        {"d3:abc", 99},                     // truncated: no closing letter
        {"l", 99},                          // list never closed
        {"d", 99},                          // dictionary never closed
        {"l1:a", 99},                       // list truncated after an item
        {"1:ai5", -1},                      // integer part never closed
        {"1:ai99999999999999999999e", -1},  // integer that does not fit 64 bits
        {"1:ai-9223372036854775809e", -1},  // one below the smallest 64-bit value
        {"4294967297:a", -3},               // count that would wrap 32 bits to 1
        {"99999999999999999999:a", -3},     // count far beyond 64 bits
        {"2147483648:a", -3},               // count just beyond 32 bits
        {"lxe", 99},                        // a byte that starts no element
        {"x", 99},                          // nothing of the dialect at all
        {"", 99},                           // empty text
        {"l1:ai1ei2ee", 99},                // an integer part after an integer part
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_FALSE(Parse(c.input));
        if (c.scalarResult != 99) {
            QIntegerElement item;
            EXPECT_EQ(item.Parse(c.input.c_str(), int32_t(c.input.size())), c.scalarResult);
        }
    }
}

TEST(BencodeDialect, NestingIsBoundedAtTheLimit) {
    auto nested = [](int depth) {
        return std::string(size_t(depth), 'l') + std::string(size_t(depth), 'e');
    };
    EXPECT_TRUE(Parse(nested(kMaxBencodeDepth)));
    EXPECT_FALSE(Parse(nested(kMaxBencodeDepth + 1)));
    EXPECT_FALSE(Parse(nested(100000)));  // would overflow the stack without the bound
    QListElement list;
    std::string deep = nested(kMaxBencodeDepth + 1);
    EXPECT_EQ(list.Parse(deep.c_str(), int32_t(deep.size())), -1);
}

TEST(BencodeDialect, ScansStopAtTheGivenLength) {
    // The bytes beyond the length are not part of the input, even when they would complete it.
    std::string buffer = "3:abcde";
    QIntegerElement item;
    EXPECT_EQ(item.Parse(buffer.c_str(), 4), -3);
    EXPECT_EQ(item.Parse("3:abci5e", 6), -1);  // "e" of the integer lies past the length
    EXPECT_EQ(item.Parse("12:x", 2), -1);      // ":" lies past the length
    EXPECT_FALSE(BencodeParse("d1:a1:be", 7));
}

TEST(BencodeDialect, ConstructorsGiveValidEmptyContainers) {
    std::unique_ptr<QDictionaryElement> d(NewDictionaryElement());
    std::unique_ptr<QListElement> l(NewListElement());
    ASSERT_TRUE(d && l);
    EXPECT_EQ(d->encodedLength, 2);
    EXPECT_EQ(d->valid, 3);
    EXPECT_EQ(l->valid, 4);
    EXPECT_EQ(Encode(d.get()), "de");
}

TEST(BencodeDialect, EncodeFailsOnAnInvalidElementAndKeepsWhatWasWritten) {
    Root r = Parse("l1:a1:be");
    ASSERT_TRUE(r);
    r->ChildAt(1)->valid = 0;
    bool ok = true;
    EXPECT_EQ(Encode(r.get(), &ok), "l1:a");
    EXPECT_FALSE(ok);
    QMemoryStream out;
    out.Append("x", 1);
    EXPECT_FALSE(BencodeEncode(nullptr, out));
    Root ok2 = Parse("1:b");
    EXPECT_TRUE(BencodeEncode(ok2.get(), out));
    EXPECT_EQ(std::string(out.c_str()), "x1:b");  // appended, not replaced
}

TEST(BencodeFiles, LoadBencodeFileReadsWholeFilesAndRefusesBadOnes) {
    qtest::Sandbox box;
    box.WriteFile("good.torrent", "d1:ai3ee");
    box.WriteFile("empty", "");
    box.WriteFile("bad", "d1:a");
    std::string good = box.Path("good.torrent"), empty = box.Path("empty"), bad = box.Path("bad");
    Root r(LoadBencodeFile(good.c_str()));
    ASSERT_TRUE(r);
    EXPECT_EQ(Picture(r.get()), "{a#3}");
    EXPECT_EQ(r->source, nullptr);  // the read buffer is gone
    EXPECT_FALSE(LoadBencodeFile(empty.c_str()));
    EXPECT_FALSE(LoadBencodeFile(bad.c_str()));
    EXPECT_FALSE(LoadBencodeFile(box.Path("missing").c_str()));
}

// ---- The element tree -----------------------------------------------------------------------

TEST(BencodeTree, FindScansEveryChildAndNextGivesTheValue) {
    Root r = Parse("d3:fooi5e3:bar3:baze");
    EXPECT_EQ(r->Find("foo")->integer, 5);
    EXPECT_EQ(TextOf(r->Next(r->Find("bar"))), "baz");
    EXPECT_EQ(r->Find("FOO"), nullptr);  // case matters
    EXPECT_EQ(r->Find(""), nullptr);

    // Children a, b, b, c: the value b of key a is found first, and its Next is the key b.
    Root r2 = Parse("d1:a1:b1:b1:ce");
    QElement* b = r2->Find("b");
    EXPECT_EQ(b, r2->ChildAt(1));
    EXPECT_EQ(r2->Next(b), r2->ChildAt(2));
    EXPECT_EQ(r2->Prev(b), r2->ChildAt(0));
    EXPECT_EQ(r2->Prev(r2->ChildAt(0)), nullptr);
    EXPECT_EQ(r2->Next(r2->ChildAt(3)), nullptr);

    // A zero byte inside the text keeps it from matching.
    Root r3 = Parse(std::string("d3:b\0ri1ee", 10));
    EXPECT_EQ(r3->Find("b"), nullptr);
}

TEST(BencodeTree, FindKeyLooksOnlyAtKeyPositions) {
    // The value of "comment" reads "info"; the value of "name" reads "pieces".
    Root r = Parse("d7:comment4:info4:name6:pieces6:piecesi3e4:infod1:xi1eee");
    auto* d = static_cast<QMultiElement*>(r.get());
    EXPECT_EQ(d->Find("info"), d->ChildAt(1));  // the plain scan takes the comment
    EXPECT_EQ(d->FindKey("info"), d->ChildAt(5));
    EXPECT_EQ(d->ValueOf("info")->GetType(), etDictionary);
    EXPECT_EQ(d->FindKey("pieces")->integer, 3);
    EXPECT_EQ(d->ValueOf("pieces"), nullptr);  // its value is the integer
    EXPECT_EQ(TextOf(d->ValueOf("name")), "pieces");
    // A key with an explicit integer 0 still holds its value.
    Root r2 = Parse("d7:privatei0e4:name1:xe");
    auto* d2 = static_cast<QMultiElement*>(r2.get());
    EXPECT_EQ(TextOf(d2->ValueOf("name")), "x");
    // A container at a key position ends the walk.
    Root r3 = Parse("dle1:ai1ee");
    EXPECT_EQ(static_cast<QMultiElement*>(r3.get())->FindKey("a"), nullptr);
}

TEST(BencodeTree, AddRefusesEmptyTextAndCountsEncodedLength) {
    std::unique_ptr<QDictionaryElement> d(NewDictionaryElement());
    EXPECT_EQ(d->Add("", 0, 0), nullptr);
    EXPECT_EQ(d->Add("abc", 0, 5), nullptr);
    EXPECT_EQ(d->Add(nullptr, 3, 0), nullptr);
    EXPECT_EQ(d->Count(), 0);
    QElement* a = d->Add("abcd", -1, 0);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->encodedLength, 6);
    QElement* b = d->Add("wxyz", 4, -12);
    EXPECT_EQ(b->encodedLength, 11);
    EXPECT_EQ(d->encodedLength, 2 + 6 + 11);
    EXPECT_EQ(Encode(d.get()), "d4:abcd4:wxyzi-12ee");
    EXPECT_EQ(int32_t(Encode(d.get()).size()), d->encodedLength);
    QElement* big = d->Add("n", 1, int64_t(5) << 32);  // a 64-bit value writes in full
    EXPECT_EQ(big->encodedLength, 3 + 13);
    EXPECT_EQ(Encode(big), "1:ni21474836480e");
}

TEST(BencodeTree, InsertAtClampsItsIndex) {
    Root r = Parse("l1:b1:c1:de");
    r->InsertAt(-5, "a", 1, 0);
    r->InsertAt(1000, "e", 1, 0);
    r->InsertAt(2, "x", 1, 0);
    EXPECT_EQ(Picture(r.get()), "[a b x c d e]");
}

TEST(BencodeTree, AppendMovesAndRemoveOnlyTakesOwnChildren) {
    Root one = Parse("l1:ae");
    Root two = Parse("ll1:xee");
    QElement* inner = two->ChildAt(0);
    EXPECT_EQ(one->Append(inner), inner);
    EXPECT_EQ(two->Count(), 0);
    EXPECT_EQ(two->encodedLength, 2);
    EXPECT_EQ(one->Count(), 2);
    EXPECT_EQ(one->encodedLength, 5 + 5);
    EXPECT_EQ(Encode(one.get()), "l1:al1:xee");

    EXPECT_FALSE(two->Remove(inner));  // belongs to another container
    EXPECT_EQ(one->Count(), 2);
    EXPECT_EQ(one->Append(one.get()), nullptr);  // a container cannot own itself
    EXPECT_EQ(static_cast<QMultiElement*>(inner)->Append(one.get()), nullptr);
    EXPECT_EQ(one->Append(nullptr), nullptr);

    EXPECT_TRUE(one->Detach(inner));
    Root owned(inner);
    EXPECT_EQ(inner->parent, nullptr);
    EXPECT_EQ(one->Count(), 1);
    EXPECT_TRUE(one->RemoveAt(0));
    EXPECT_EQ(one->Count(), 0);
    EXPECT_FALSE(one->RemoveAt(0));
}

TEST(BencodeTree, DeletingAChildDirectlyLeavesItsParent) {
    Root r = Parse("l1:a1:b1:ce");
    delete r->ChildAt(1);
    EXPECT_EQ(Picture(r.get()), "[a c]");
    r->Clear();
    EXPECT_EQ(r->Count(), 0);
    EXPECT_EQ(r->type, 4);
    EXPECT_TRUE(r->RemoveAll());
}

TEST(BencodeTree, GetTextJoinsChildren) {
    QString sep("/");
    EXPECT_EQ(Parse("l1:a1:b1:ce")->GetText(sep).Str(), "a/b/c");
    EXPECT_EQ(Parse("l0:1:ale1:be")->GetText(sep).Str(), "a//b");  // an empty text after the first
    EXPECT_EQ(Parse("le")->GetText(sep).Str(), "");
    EXPECT_EQ(Parse("3:abc")->GetText(sep).Str(), "abc");
    QListElement invalid;
    EXPECT_EQ(invalid.GetText(sep).Str(), "");
    EXPECT_EQ(invalid.Count(), 0);
    EXPECT_EQ(ElementToQString(Parse(std::string("2:\0a", 4)).get()).text, nullptr);  // no spaces
}

TEST(BencodeTree, CountIsZeroForAnInvalidContainer) {
    Root r = Parse("l1:a1:be");
    r->valid = 0;
    EXPECT_EQ(r->Count(), 0);
    EXPECT_EQ(r->Find("a"), nullptr);
    EXPECT_EQ(r->Next(r->ChildAt(0)), nullptr);
    EXPECT_EQ(r->ChildAt(1)->length, 1);  // ChildAt does not test validity
}

}  // namespace
