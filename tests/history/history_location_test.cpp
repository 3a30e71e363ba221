// Where the history lives: the default file, and a database URL whose password never shows.
#include "history/history_store.h"

#include "history_fixture.h"

#include <gtest/gtest.h>

namespace rankmoth::history {
namespace {

TEST(HistoryLocation, DefaultPath) {
    EXPECT_EQ(DefaultHistoryPath("/x/h.db", "/data", "/home/u"), "/x/h.db");
    EXPECT_EQ(DefaultHistoryPath("", "/data", "/home/u"), "/data/rankmoth/history.sqlite");
    EXPECT_EQ(DefaultHistoryPath(nullptr, "", "/home/u"), "/home/u/.local/share/rankmoth/history.sqlite");
    EXPECT_EQ(DefaultHistoryPath(nullptr, nullptr, nullptr), "");
    // A relative XDG folder is not one: the history must not follow the current directory.
    EXPECT_EQ(DefaultHistoryPath(nullptr, "data", "/home/u"), "/home/u/.local/share/rankmoth/history.sqlite");
}

TEST(HistoryLocation, PasswordsNeverShow) {
    const struct {
        const char* location;
        const char* shown;
        bool holdsPassword;
    } cases[] = {
        {"postgresql://ann:s3cret@db.invalid:5433/h", "postgresql://ann:***@db.invalid:5433/h", true},
        {"postgres://ann@db.invalid/h?password=s3cret&sslmode=require",
         "postgres://ann@db.invalid/h?password=***&sslmode=require", true},
        {"postgresql://ann@db.invalid/h", "postgresql://ann@db.invalid/h", false},
        {"/home/ann/pass:word@home.sqlite", "/home/ann/pass:word@home.sqlite", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MaskedLocation(c.location), c.shown);
        EXPECT_EQ(HoldsPassword(c.location), c.holdsPassword) << c.location;
    }
    // A server that cannot be reached (a socket folder that does not exist) names its host, not the password.
    const auto store = OpenStore("postgresql://ann:s3cret@/h?host=/nonexistent/rankmoth", Access::ReadOnly);
    ASSERT_FALSE(store);
    EXPECT_NE(store.error().find("cannot reach the history database at host /nonexistent/rankmoth"),
              std::string::npos)
        << store.error();
    EXPECT_EQ(store.error().find("s3cret"), std::string::npos) << store.error();
}

} // namespace
} // namespace rankmoth::history
