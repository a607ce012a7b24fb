// The directory search behind wildcard expansion: the POSIX matcher, the
// pattern split, and searches over real directories.

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "agentfile/TERVADirectorySearch.h"

using namespace TERVAPP_3_12_0;
using agentfile::DirectorySearch;
using agentfile::matchesWildcard;
using agentfile::splitSearchPattern;
using terva_test::TempDir;
using terva_test::writeFile;

namespace {

// A directory lists its entries in no fixed order, so the names are sorted before they are
// compared. The order is by byte value, which puts "B.DES" ahead of "a.des". Each name is copied
// into a string before the search moves on.
std::vector<std::string> sortedResults(const std::string& pattern) {
    std::vector<std::string> names;
    DirectorySearch search(pattern.c_str());
    while (search.next()) names.push_back(search.name());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(WildcardMatchTest, MatchesWholeNamesByteForByte) {
    // Long enough that a matcher trying every way to share the letters among the stars would
    // practically not finish on the pattern that ends in "b".
    const std::string many_a(300, 'a');
    // For "*ab" against "aab" the star first takes nothing, "a" matches and "b" fails on the
    // second "a"; only a retry with the star holding one "a" succeeds. In "Z\xC3\xBCrich.des" the
    // two bytes after Z form one character, so one "?" covers them and a second "?" would swallow
    // the "r".
    const struct {
        const char* pattern;
        const char* name;
        bool matches;
    } cases[] = {
        {"*.des", "a.des", true},
        {"*.des", "a.DES", false},  // case-sensitive
        {"*.des", ".des", true},    // "*" may be empty
        {"*.des", "a.des.bak", false},
        {"*.des", "a.b.des", true},
        {"*", "", true},
        {"*", "anything", true},
        {"", "", true},
        {"", "a", false},
        {"?", "", false},
        {"?", "a", true},
        {"?", "ab", false},
        {"??", "a", false},
        {"*.???", "a.tif", true},
        {"*.???", "a.tiff", false},
        {"*.???", "a.gz", false},
        {"*.???", "noext", false},
        {"a*b*c", "aXbYc", true},
        {"a*b*c", "abc", true},
        {"a*b*c", "aXbYcZ", false},
        {"a*b", "a", false},
        {"***a", "a", true},
        {"*ab", "aab", true},  // the star must give back what it took
        {"a*a*a", "aaa", true},
        {"abc", "abc", true},
        {"abc", "abd", false},
        {"Z?rich.des", "Z\xC3\xBCrich.des", true},  // "?" is one UTF-8 character
        {"Z??rich.des", "Z\xC3\xBCrich.des", false},
        {"*\xC3\xBC*", "Z\xC3\xBCrich", true},
        {"\xC3\xBC", "\xC3\xBD", false},
        {"?", "\xF0\x9F\x98\x80", true},  // four-byte sequence
        {"?", "\x80", true},              // a stray byte is one character
        {"*a*a*a*a*a*a*a*a*a*b", many_a.c_str(), false},
        {"*a*a*a*a*a*a*a*a*a*a", many_a.c_str(), true},
    };
    // The name is cut to 20 bytes in the message to keep the 300-letter cases readable.
    for (const auto& c : cases)
        EXPECT_EQ(c.matches, matchesWildcard(c.pattern, c.name))
            << "'" << c.pattern << "' vs '" << std::string(c.name).substr(0, 20) << "'";
    // A null on either side counts as no match.
    EXPECT_FALSE(matchesWildcard(nullptr, "a"));
    EXPECT_FALSE(matchesWildcard("a", nullptr));
}

// Backslashes count as separators and come out as slashes, and the cut is at the last one. Without
// a separator the directory is "."; when the only separator comes first, it stays "/" and does not
// become empty. A trailing separator leaves an empty last part.
TEST(SearchPatternTest, SplitTable) {
    const struct {
        const char* pattern;
        const char* directory;
        const char* last;
    } cases[] = {
        {"/tmp/x\\roads\\*.des", "/tmp/x/roads", "*.des"},
        {"/tmp/x/roads/*.des", "/tmp/x/roads", "*.des"},
        {"C:\\data\\*.des", "C:/data", "*.des"},
        {"*.des", ".", "*.des"},
        {"\\*.des", "/", "*.des"},
        {"/a", "/", "a"},
        {"a/b/", "a/b", ""},
        {"", ".", ""},
    };
    for (const auto& c : cases) {
        std::string directory, last;
        splitSearchPattern(c.pattern, directory, last);
        EXPECT_EQ(c.directory, directory) << c.pattern;
        EXPECT_EQ(c.last, last) << c.pattern;
    }
}

TEST(DirectorySearchTest, ReportsMatchingFilesAndDirectoriesButNotDotEntries) {
    TempDir dir;
    for (const char* name : {"a.des", "b.des", "B.DES", ".hidden.des", "c.txt"})
        writeFile(dir.file(name), "");
    // A directory whose own name fits the pattern. It must be reported like a file, while
    // inner.des inside it must not, as the search stays on one level.
    ASSERT_TRUE(terva_test::makeDirectory(dir.file("sub.des")));
    writeFile(dir.file("sub.des/inner.des"), "");

    // On Windows "B.DES" is the file "b.des" and matches "*.des".
    const bool anyCase = terva_test::kSearchIgnoresCase;
    // A leading dot needs no special pattern here: "*" also matches ".hidden.des", unlike in a
    // shell.
    EXPECT_EQ((std::vector<std::string>{".hidden.des", "a.des", "b.des", "sub.des"}),
              sortedResults(dir.path() + "/*.des"));
    using Names = std::vector<std::string>;
    EXPECT_EQ((anyCase ? Names{".hidden.des", "a.des", "b.des", "c.txt", "sub.des"}
                       : Names{".hidden.des", "B.DES", "a.des", "b.des", "c.txt", "sub.des"}),
              sortedResults(dir.path() + "\\*"))
        << "no '.' and '..' even though '*' matches them";
    EXPECT_EQ((std::vector<std::string>{"inner.des"}),
              sortedResults(dir.path() + "\\sub.des\\*.des"));
    EXPECT_EQ((std::vector<std::string>{"a.des"}), sortedResults(dir.path() + "/a.des"))
        << "a pattern without wildcards finds that one name";
    // The pattern ".*" fits "." and ".." too, so this shows that they are left out by name and not
    // because the pattern misses them.
    EXPECT_EQ((std::vector<std::string>{".hidden.des"}), sortedResults(dir.path() + "/.*"));
}

TEST(DirectorySearchTest, NothingToReport) {
    TempDir dir;
    writeFile(dir.file("a.des"), "");
    // In turn: nothing matches, the directory does not exist, a file stands where a directory is
    // needed, and an empty pattern. The last splits into "." and an empty name, which no entry
    // has. All of them end as a plain false from next().
    const std::string patterns[] = {dir.path() + "/*.xyz", dir.path() + "/missing/*",
                                    dir.path() + "/a.des/*", ""};
    for (const std::string& pattern : patterns) {
        DirectorySearch search(pattern.c_str());
        EXPECT_FALSE(search.next()) << pattern;
        EXPECT_FALSE(search.next()) << pattern << ": still nothing";
    }
    // A null pattern gives an empty search as well.
    DirectorySearch none(nullptr);
    EXPECT_FALSE(none.next());
}

TEST(DirectorySearchTest, EndOfSearchStaysEnded) {
    TempDir dir;
    writeFile(dir.file("only.des"), "");
    // The pattern is a temporary string that is gone after this statement, so the search has to
    // hold its own copy of what it needs.
    DirectorySearch search((dir.path() + "/*.des").c_str());
    ASSERT_TRUE(search.next());
    EXPECT_STREQ("only.des", search.name());
    EXPECT_FALSE(search.next());
    EXPECT_FALSE(search.next());
    // After the end name() is empty; it does not go on showing the last match.
    EXPECT_STREQ("", search.name());
}
