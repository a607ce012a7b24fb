/*
 * Pins down the basic value types that the rest of the host builds on: status-carrying objects,
 * arrays, lists, an owning pointer, Unicode strings, ids, colours, masks and rectangles. Each test
 * builds its own values and checks what callers can come to rely on, such as when storage is
 * reallocated, who deletes an object and what null or empty input gives. The string tests depend
 * on the platform, because narrow text is encoded differently on Windows. One static counter of
 * live objects is shared state, and the test that uses it sets it to zero first.
 */
#include <clocale>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "TERVAArray.h"
#include "TERVAColour.h"
#include "TERVACover.h"
#include "TERVAList.h"
#include "TERVAObject.h"
#include "TERVAObjectId.h"
#include "TERVASeeThroughMask.h"
#include "TERVAType.h"
#include "TERVAUString.h"
#include "TestPlatform.h"

using namespace TERVAPP_3_12_0;

namespace {

// Lets a test start an object with a status of its choice, so that copying and assignment have
// something to carry over or leave behind.
class StatusObject : public TERVAObject {
public:
    StatusObject() = default;
    explicit StatusObject(long status) { setStatus(status); }
};

// Counts live instances, so that a leak or a double delete shows as a wrong number. The destructor
// is virtual because derived objects are deleted through this type. Hold it by pointer only: the
// implicit copy constructor does not count, while the destructor of the copy would.
struct Counted {
    static int alive;
    Counted() { ++alive; }
    virtual ~Counted() { --alive; }
};
int Counted::alive = 0;

struct DerivedCounted : Counted {};

}  // namespace

// A status belongs to the one object it was set on. The copy therefore starts at 0, and the
// assignment leaves 7 in place, neither taking over 108915 nor clearing it.
TEST(TERVAObjectTest, CopyStartsWithStatusZeroAndAssignmentKeepsTarget) {
    StatusObject failed(108915);
    StatusObject copy(failed);
    EXPECT_EQ(0, copy.getStatus());

    StatusObject target(7);
    target = failed;
    EXPECT_EQ(7, target.getStatus());
}

TEST(TERVAArrayTest, ResizeAllocatesExactlyAndNeverShrinks) {
    TERVAArray<int> a;
    EXPECT_EQ(0u, a.getCount());
    EXPECT_EQ(0u, a.getCapacity());
    EXPECT_EQ(nullptr, a.getData());

    a.resize(3);
    EXPECT_EQ(3u, a.getCount());
    EXPECT_EQ(3u, a.getCapacity());
    a[0] = 10;
    a[1] = 11;
    a[2] = 12;
    // Comparing this address later is how the test notices a reallocation.
    const int* storage = a.getData();

    a.resize(1);
    EXPECT_EQ(1u, a.getCount());
    EXPECT_EQ(3u, a.getCapacity());
    EXPECT_EQ(storage, a.getData()) << "shrinking must not reallocate";

    a.resize(2);  // within capacity: same storage, no stale element
    EXPECT_EQ(storage, a.getData());
    EXPECT_EQ(10, a[0]);
    // This slot held 11 before the shrink to one element; growing again within the capacity must
    // reset it to 0.
    EXPECT_EQ(0, a[1]);

    a.resize(5);  // beyond capacity: exactly 5, old elements kept in order
    EXPECT_EQ(5u, a.getCapacity());
    EXPECT_EQ(10, a[0]);
}

TEST(TERVAArrayTest, AssignmentReplacesStorageOnlyWhenTooSmall) {
    TERVAArray<int> big;
    big.resize(4);
    for (unsigned i = 0; i < 4; ++i) big[i] = static_cast<int>(i);
    TERVAArray<int> small;
    small.resize(2);
    small[0] = 42;
    small[1] = 43;

    const int* bigStorage = big.getData();
    // The two elements fit into the capacity of 4, so only the count changes and the storage
    // stays.
    big = small;
    EXPECT_EQ(2u, big.getCount());
    EXPECT_EQ(4u, big.getCapacity());
    EXPECT_EQ(bigStorage, big.getData());
    EXPECT_EQ(42, big[0]);

    TERVAArray<int> empty;
    // With no storage to start from, the target allocates for the two elements, not for the
    // source's capacity of 4. The copy constructor below does the same.
    empty = big;
    EXPECT_EQ(2u, empty.getCount());
    EXPECT_EQ(2u, empty.getCapacity());
    EXPECT_EQ(43, empty[1]);

    TERVAArray<int>& alias = big;
    big = alias;  // self-assignment is a no-op
    EXPECT_EQ(2u, big.getCount());
    EXPECT_EQ(42, big[0]);

    TERVAArray<int> copy(big);
    EXPECT_EQ(2u, copy.getCapacity());
    EXPECT_NE(big.getData(), copy.getData());
}

TEST(TERVAArrayTest, MoveAssignmentNeverShrinksTheCapacity) {
    TERVAArray<int> big;
    big.resize(8);
    const int* bigStorage = big.getData();
    TERVAArray<int> small;
    small.resize(2);
    small[0] = 7;
    small[1] = 8;

    big = std::move(small);  // smaller storage: elements moved, storage kept
    EXPECT_EQ(2u, big.getCount());
    EXPECT_EQ(8u, big.getCapacity());
    EXPECT_EQ(bigStorage, big.getData());
    EXPECT_EQ(8, big[1]);
    // The source ends up empty even on this path, where its elements were moved one by one and its
    // storage was not taken.
    EXPECT_EQ(0u, small.getCount());

    TERVAArray<int> larger;
    larger.resize(16);
    larger[15] = 5;
    const int* largerStorage = larger.getData();
    big = std::move(larger);  // storage at least as large: taken over
    EXPECT_EQ(16u, big.getCount());
    EXPECT_EQ(16u, big.getCapacity());
    EXPECT_EQ(largerStorage, big.getData());
    EXPECT_EQ(5, big[15]);
    EXPECT_EQ(0u, larger.getCount());
    EXPECT_EQ(0u, larger.getCapacity());
}

// Doubling from 1 reaches 16384 in 15 allocations, which leaves some room under the limit of 20.
// Growing by one or by a small fixed step would need far more. The first allocation counts too,
// since the remembered address starts as null.
TEST(TERVAArrayTest, AppendGrowsGeometrically) {
    TERVAArray<int> a;
    unsigned int reallocations = 0;
    const int* storage = nullptr;
    for (int i = 0; i < 10000; ++i) {
        a.append(i);
        if (a.getData() != storage) {
            ++reallocations;
            storage = a.getData();
        }
    }
    EXPECT_EQ(10000u, a.getCount());
    EXPECT_LT(reallocations, 20u);
    EXPECT_EQ(9999, a[9999]);
}

// The 1 is added second but at the head, so the walk gives 1, 2, 3 and not the order of the calls.
TEST(TERVAListTest, AddsAtBothEndsAndWalksHeadToTail) {
    TERVADList<int> list;
    list.add(2, TERVA::TAIL);
    list.add(1, TERVA::HEAD);
    list.add(3, TERVA::TAIL);
    std::vector<int> walked(list.begin(), list.end());
    EXPECT_EQ((std::vector<int>{1, 2, 3}), walked);
    EXPECT_EQ(3u, list.getCount());
    list.clear();
    EXPECT_EQ(0u, list.getCount());

    TERVASList<std::string> slist;
    slist.add("a", TERVA::TAIL);
    slist.add("b", TERVA::TAIL);
    EXPECT_EQ("a", *slist.begin());
}

TEST(TERVATypeTest, OwnsMovesReleasesAndResets) {
    // The counter is static, so it is reset here; the scope that follows makes all the owners die
    // before the final count is checked.
    Counted::alive = 0;
    {
        TERVAType<Counted> empty;
        EXPECT_TRUE(empty.isNull());
        EXPECT_TRUE(empty == nullptr);

        TERVAType<Counted> a(new DerivedCounted);
        EXPECT_EQ(1, Counted::alive);
        TERVAType<Counted> b(std::move(a));
        EXPECT_TRUE(a == nullptr);
        EXPECT_TRUE(b != nullptr);
        // Moving hands over the pointer and creates no object, so the count stays at 1.
        EXPECT_EQ(1, Counted::alive);

        b = std::move(b);  // self-move keeps the object
        EXPECT_EQ(1, Counted::alive);

        // Releasing gives up ownership without deleting. Until the reset below, the raw pointer is
        // the only hold on the object.
        Counted* raw = b.release();
        EXPECT_TRUE(b.isNull());
        EXPECT_EQ(1, Counted::alive);
        b.reset(raw);
        // The new object is built before the call, so two exist for a moment; the old one is then
        // deleted and the count is back to 1.
        b.reset(new Counted);  // deletes the old one
        EXPECT_EQ(1, Counted::alive);

        TERVAType<DerivedCounted> derived(new DerivedCounted);
        // An owner of the derived type can be moved into an owner of the base. The count of 2 is
        // this object plus the one that b still holds.
        TERVAType<Counted> base(std::move(derived));
        EXPECT_EQ(2, Counted::alive);
    }
    EXPECT_EQ(0, Counted::alive);
}

// Narrow text is UTF-8 on POSIX systems and the ANSI code page on Windows,
// whatever the C locale.
TEST(TERVAUStringTest, NarrowTextIsThePlatformsEncodingWhateverTheLocale) {
    // This is set for the whole process and not put back, so it also applies to tests that run
    // later in the same process.
    std::setlocale(LC_ALL, "C");
    const char* name = terva_test::kWindows ? "Z\xFCrich_\xDF.des"           // Windows-1252
                                            : "Z\xC3\xBCrich_\xC3\x9F.des";  // Zürich_ß.des
    TERVAUString s(name);
    // The length counts UTF-16 units, not bytes: six for the city, one for the underscore, one for
    // the sharp s and four for the ending. The UTF-8 form has 14 bytes.
    EXPECT_EQ(12, s.length());
    EXPECT_STREQ(name, s.c_str());
    TERVAUString copy(s);
    EXPECT_STREQ(name, copy.c_str());
}

// Through ICU's default converter, which the cut-down data library must
// carry: with ICU's empty stub in its place the converter is US-ASCII and
// every byte from 0x80 up reads as U+FFFD. A character the code page cannot
// hold becomes its substitute byte, 0x1A.
TEST(TERVAUStringTest, AnsiCodePageRoundTrip) {
    if (!terva_test::kWindows) GTEST_SKIP() << "Windows only: the ANSI code page";
    TERVAUString cafe("caf\xE9");
    ASSERT_EQ(4, cafe.length());
    // Byte 0xE9 and U+00E9 are the same letter in Windows-1252, which these expectations take the
    // code page to follow.
    EXPECT_EQ(0xE9, cafe.getICUString().charAt(3));
    EXPECT_STREQ("caf\xE9", cafe.c_str());

    // Built straight from a code point, so the code page is involved only on the way out.
    TERVAUString han(icu::UnicodeString(static_cast<UChar32>(0x4E2D)));
    EXPECT_STREQ("\x1A", han.c_str());
}

// Narrow text is bytes: what is not UTF-8 survives narrow -> Unicode ->
// narrow, each stray byte held as a lone surrogate U+DC80..U+DCFF.
TEST(TERVAUStringTest, BytesThatAreNotUtf8RoundTrip) {
    TERVA_SKIP_ON_WINDOWS("narrow text is UTF-8 there only");
    // A stray byte becomes 0xDC00 plus its value, so 0xE9 gives 0xDCE9. In the mixed case, "Zürich
    // " makes 7 units, the two stray bytes 2 and " end" 4, 13 in all.
    const struct {
        const char* bytes;
        int units;            // UTF-16 units in between
        char16_t firstStray;  // the unit the first stray byte becomes
    } cases[] = {
        {"caf\xE9", 4, 0xDCE9},                      // Latin-1
        {"\xC3", 1, 0xDCC3},                         // a cut sequence
        {"\xC0\xAF", 2, 0xDCC0},                     // an overlong "/"
        {"\xED\xB2\x80", 3, 0xDCED},                 // an encoded surrogate
        {"\xF4\x90\x80\x80", 4, 0xDCF4},             // above U+10FFFF
        {"Z\xC3\xBCrich \xFF\xFE end", 13, 0xDCFF},  // valid and stray mixed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        const TERVAUString s(c.bytes);
        EXPECT_EQ(c.units, s.length());
        const icu::UnicodeString& units = s.getICUString();
        // If the unit is absent, indexOf gives -1 and charAt then returns 0xFFFF, which no case
        // expects, so a miss fails the check without reading out of range.
        EXPECT_EQ(c.firstStray, units.charAt(units.indexOf(static_cast<char16_t>(c.firstStray))));
        EXPECT_STREQ(c.bytes, s.c_str());
        // Feeding the result back in shows that a second trip changes nothing either.
        EXPECT_STREQ(c.bytes, TERVAUString(s.c_str()).c_str());
    }
    // A lone surrogate outside the byte range has no narrow form.
    const icu::UnicodeString lone(static_cast<char16_t>(0xD800));
    // The three bytes are U+FFFD in UTF-8, the replacement character.
    EXPECT_STREQ("\xEF\xBF\xBD", TERVAUString(lone).c_str());
}

TEST(TERVAUStringTest, UnitOperations) {
    TERVAUString s("C:\\data\\roads");
    EXPECT_TRUE(s.startsWith('C'));
    EXPECT_TRUE(s.endsWith('s'));
    // An empty string has no first or last unit to compare, and a null pointer builds an empty
    // string.
    EXPECT_FALSE(TERVAUString().startsWith('C'));
    EXPECT_FALSE(TERVAUString(nullptr).endsWith('C'));
    EXPECT_TRUE(TERVAUString(nullptr).isEmpty());
    EXPECT_STREQ("", TERVAUString().c_str());

    s.findAndReplace('\\', '/');
    EXPECT_STREQ("C:/data/roads", s.c_str());
    s.truncate(6);
    EXPECT_STREQ("C:/dat", s.c_str());
    // A length beyond the end leaves the text alone, while the negative one below empties it.
    s.truncate(100);
    EXPECT_STREQ("C:/dat", s.c_str());
    s.truncate(-1);
    EXPECT_TRUE(s.isEmpty());
}

// Comparison goes by code value and not by alphabet: "N" is 0x4E and "e" is 0x65, so "North" sorts
// before "east".
TEST(TERVAUStringTest, OrdersByCodeUnit) {
    EXPECT_TRUE(TERVAUString("East") < TERVAUString("North"));
    EXPECT_TRUE(TERVAUString("North") < TERVAUString("east"));
    EXPECT_FALSE(TERVAUString("a") < TERVAUString("a"));
    EXPECT_TRUE(TERVAUString("a") == TERVAUString("a"));
    EXPECT_TRUE(TERVAUString("a") != TERVAUString("A"));
}

// Brackets are ordinary characters in this mode, so "[a]" has no wildcard.
TEST(TERVARegexUStringTest, WildcardsAreStarAndQuestionMark) {
    const struct {
        const char* text;
        bool wildcard;
    } cases[] = {{"*.des", true}, {"a?c", true}, {"plain.des", false}, {"", false}, {"[a]", false}};
    for (const auto& c : cases)
        EXPECT_EQ(
            c.wildcard,
            TERVARegexUString(TERVAUString(c.text), TERVARegexUString::WILDCARD).hasWildcard())
            << c.text;
}

// The record reader tells a wildcard File entry by its "*" and "?" bytes
// alone: no other bytes may become either once converted, whether they
// decode (a lead byte and its trail) or not (a lone or broken sequence).
TEST(TERVARegexUStringTest, OnlyStarAndQuestionMarkBytesBecomeWildcards) {
    std::vector<std::string> texts;
    // Each of the 128 lead bytes is tried alone and with 253 trail bytes, 32512 texts in all.
    // Trails start at 1 because the text is passed on as a C string, which a zero byte would end;
    // the two real wildcard bytes are left out because they would rightly be reported.
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        texts.push_back(std::string(1, static_cast<char>(lead)));
        for (int trail = 1; trail <= 0xFF; ++trail)
            if (trail != '*' && trail != '?')
                texts.push_back(std::string{static_cast<char>(lead), static_cast<char>(trail)});
    }
    texts.push_back("\xE2\x80");          // a three-byte sequence cut short
    texts.push_back("\xF0\x9F\x98\x80");  // four bytes
    texts.push_back("\xC0\xAA\xC0\xBF");  // overlong forms of "*" and "?"
    // ASSERT stops at the first bad text, which keeps a broken conversion from printing thousands
    // of failures.
    for (const std::string& text : texts)
        ASSERT_FALSE(TERVARegexUString(TERVAUString(text.c_str()), TERVARegexUString::WILDCARD)
                         .hasWildcard())
            << testing::PrintToString(text);
}

TEST(TERVAObjectIdTest, CollectionAndIterator) {
    TERVAOIdCol ids;
    TERVAOIdColIter empty(ids);
    EXPECT_FALSE(empty.head());

    ids.add(TERVAObjectId(2), TERVA::TAIL);
    ids.add(TERVAObjectId(1), TERVA::HEAD);
    ids.add(TERVAObjectId(3), TERVA::TAIL);
    std::vector<unsigned long long> walked;
    TERVAOIdColIter it(ids);
    // head() moves to the first id and reports whether there is one, so this loop also suits an
    // empty collection. Once past the end, next() keeps returning false.
    for (bool more = it.head(); more; more = it.next()) walked.push_back(it.get().getValue());
    EXPECT_EQ((std::vector<unsigned long long>{1, 2, 3}), walked);
    EXPECT_FALSE(it.next());

    TERVAOIdCol target;
    target.add(TERVAObjectId(9), TERVA::TAIL);
    // The ids are appended in order behind what the target already had, giving 9, 1, 2, 3, and the
    // source is left empty.
    target.takeOver(ids);
    EXPECT_EQ(0u, ids.getCount());
    EXPECT_EQ(4u, target.getCount());
    EXPECT_EQ(TERVAObjectId(9), target[0]);
    EXPECT_EQ(TERVAObjectId(3), target[3]);

    // Equal ids must hash alike, or unordered containers would fail to find them.
    EXPECT_EQ(std::hash<TERVAObjectId>()(TERVAObjectId(5)),
              std::hash<TERVAObjectId>()(TERVAObjectId(5)));
}

TEST(TERVAColourTest, RgbAndAlpha) {
    TERVARGBColour c;
    // Starting from 1 shows that the getter writes all three values; the sum is zero only if each
    // of them is.
    unsigned char r = 1, g = 1, b = 1;
    c.getRGBc(r, g, b);
    EXPECT_EQ(0, r + g + b);
    EXPECT_EQ(1.0, c.getAlpha());
    c.setRGB(255, 0, 7);
    c.getRGBc(r, g, b);
    EXPECT_EQ(255, r);
    EXPECT_EQ(7, b);
    c.setAlpha(0.25);
    EXPECT_EQ(0.25, c.getAlpha());
}

TEST(TERVASeeThroughMaskTest, CopyIsDeepAndKeepsType) {
    TERVAEdgePixelValueSTM mask;
    EXPECT_EQ(0, mask.getStatus());
    mask.addPixel(16711680);
    std::unique_ptr<TERVASeeThroughMask> copy(mask.copy());
    // Added after the copy was made, so 255 must be see-through in the original alone.
    mask.addPixel(255);
    auto* edge = dynamic_cast<TERVAEdgePixelValueSTM*>(copy.get());
    ASSERT_NE(nullptr, edge);
    ASSERT_EQ(1u, edge->getPixels().getCount());
    EXPECT_EQ(16711680, edge->getPixels()[0]);
    EXPECT_TRUE(mask.isSeeThrough(255));
    EXPECT_FALSE(edge->isSeeThrough(255));
}

TEST(TERVACoverTest, IntersectAndNull) {
    long status = -1;
    const TERVACover a(0, 0, 10, 10);
    const TERVACover b(5, 5, 20, 20);
    // The larger of the minimums and the smaller of the maximums make the result: 5 from 0 and 5,
    // and 10 from 10 and 20.
    const TERVACover c = a.intersect(b, status);
    EXPECT_EQ(0, status);
    EXPECT_EQ(TERVACover(5, 5, 10, 10), c);

    const struct {
        TERVACover other;
        bool isNull;
    } cases[] = {
        {TERVACover(11, 0, 12, 1), true},     // apart
        {TERVACover(10, 10, 12, 12), false},  // touching corner: a point
        {TERVACover(), true},                 // null
        {TERVACover(2, 2, 3, 3), false},      // inside
    };
    for (const auto& t : cases) {
        status = -1;
        EXPECT_EQ(t.isNull, a.intersect(t.other, status).isNull());
        // Having nothing in common is an ordinary answer, so the status is 0 for null results too.
        EXPECT_EQ(0, status);
    }
    EXPECT_TRUE(TERVACover().isNull());
    // A minimum above its maximum, or a NaN bound, makes a cover null; a single point does not.
    EXPECT_TRUE(TERVACover(1, 0, 0, 1).isNull());
    EXPECT_TRUE(TERVACover(0, 0, std::nan(""), 1).isNull());
    EXPECT_FALSE(TERVACover(1, 1, 1, 1).isNull());
}

TEST(TERVACoverTest, UnionHoldsBothAndIgnoresTheNullCover) {
    const TERVACover a(0, 0, 10, 10);
    // The first case takes the outer bound on each side: x from 0 to 20, y from -5 to 10. Two null
    // covers unite to a null one, and the check relies on null covers comparing equal.
    const struct {
        TERVACover first, second, expected;
    } cases[] = {
        {a, TERVACover(5, -5, 20, 5), TERVACover(0, -5, 20, 10)},
        {a, TERVACover(2, 2, 3, 3), a},  // inside
        {a, TERVACover(), a},            // null adds nothing
        {TERVACover(), a, a},
        {TERVACover(), TERVACover(), TERVACover()},
        {TERVACover(1, 1, 1, 1), TERVACover(4, 4, 4, 4), TERVACover(1, 1, 4, 4)},  // points
    };
    for (const auto& t : cases) {
        EXPECT_EQ(t.expected, t.first.unite(t.second));
        EXPECT_EQ(t.expected, t.second.unite(t.first)) << "symmetric";
    }
}
