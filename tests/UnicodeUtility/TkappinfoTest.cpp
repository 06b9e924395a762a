/*
 * Checks that TkAppInfo looks up version fields by number and answers an empty text where it has
 * none.
 */
#include "Tkappinfo.h"
#include "Exceptions.h"

#include <gtest/gtest.h>

namespace {

TEST(TkAppInfoTest, AnswersTheBuildsVersionInformation) {
    TkAppInfo info;
    EXPECT_EQ(info.GetValue(3), QStringLiteral(KELTRA_TEST_VERSION));
    EXPECT_EQ(info.GetValue(9), "Keltra");
    EXPECT_FALSE(info.GetValue(5).isEmpty());
    EXPECT_TRUE(info.GetValue(8).isEmpty()); // PrivateBuild is not set
    EXPECT_TRUE(info.GetValue(11).isEmpty());
    EXPECT_TRUE(info.GetValue(-1).isEmpty());
}

TEST(TkAppInfoTest, NoVersionInformationRaises) {
    try {
        // The exception must come from construction itself, since no value is asked for.
        TkAppInfo info{Platform::VersionTable{}};
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "バージョン情報を取得できません");
    }
}

} // namespace
