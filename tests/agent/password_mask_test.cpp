#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "TERVAPasswordMask.h"

using namespace TERVAPP_3_12_0;

namespace {

struct MaskCase {
    const char* text;
    const char* shown;
};

TEST(PasswordMaskTest, MasksEveryPasswordOfAConnectionString) {
    const MaskCase cases[] = {
        {"PG:host=db dbname=gis password=s3cret", "PG:host=db dbname=gis password=***"},
        {"PG:password=s3cret dbname=gis", "PG:password=*** dbname=gis"},
        {"PG:dbname=gis PASSWORD = s3cret user=u", "PG:dbname=gis PASSWORD = *** user=u"},
        {"PG:dbname=gis password='a b\\' c' user=u", "PG:dbname=gis password='***' user=u"},
        {"PG:dbname=gis password='never closed", "PG:dbname=gis password='***'"},
        {"PG:dbname=gis password=", "PG:dbname=gis password=***"},
        {"a password=one and password=two", "a password=*** and password=***"},
        {"layer \"x\": PG:host=h password=p: connection refused",
         "layer \"x\": PG:host=h password=*** connection refused"},
        {"postgresql://ann:s3cret@db.example:5432/gis", "postgresql://ann:***@db.example:5432/gis"},
        {"postgres://ann:p@ss@db/gis", "postgres://ann:***@db/gis"},
        {"postgresql://db/gis?user=ann&password=s3cret&sslmode=require",
         "postgresql://db/gis?user=ann&password=***&sslmode=require"},
    };
    for (const MaskCase& c : cases) {
        EXPECT_EQ(TERVAMaskPasswords(c.text), c.shown) << c.text;
        std::string masked = "before";
        EXPECT_TRUE(TERVAMaskPasswords(c.text, std::strlen(c.text), masked)) << c.text;
        EXPECT_EQ(masked, c.shown) << c.text;
    }
}

TEST(PasswordMaskTest, LeavesTextWithoutAPasswordAsItIs) {
    const char* kept[] = {
        "",
        "PG:host=db dbname=gis user=ann",
        "mypassword=kept",
        "password",
        "password is not a pair",
        "postgresql://ann@db/gis",
        "postgresql://db/gis",
        "town.sqlite",
        // Texts that only begin like a password.
        "p",
        "PASSWOR",
        "PG:passwd=x pass=y",
        "postgres:/ann:x@db",
        "postgresql://ann:x",
        "(0,50000) Postgres PASSWORD",
    };
    for (const char* text : kept) {
        EXPECT_EQ(TERVAMaskPasswords(text), text);
        std::string masked = "before";
        EXPECT_FALSE(TERVAMaskPasswords(text, std::strlen(text), masked)) << text;
        EXPECT_EQ(masked, "before");
    }
}

// Only the given bytes are read: a password after them is not masked.
TEST(PasswordMaskTest, ReadsTheGivenBytesOnly) {
    const char text[] = "dbname=gis password=s3cret";
    std::string masked;
    EXPECT_FALSE(TERVAMaskPasswords(text, std::strlen("dbname=gis passwor"), masked));
    ASSERT_TRUE(TERVAMaskPasswords(text, std::strlen("dbname=gis password=s3"), masked));
    EXPECT_EQ(masked, "dbname=gis password=***");
}

}  // namespace
