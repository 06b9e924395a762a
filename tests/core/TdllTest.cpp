/*
 * Checks the import of an old project file through a shared library that is loaded by its path.
 * Each import goes through Failure, which turns the outcome into a string that the tests compare
 * with the expected message.
 */
#include "Tdll.h"
#include "Exceptions.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString Failure(const QString& oldPath, const QString& newPath, const QString& lib) {
    try {
        ImportOldProjectFile(oldPath, newPath, lib);
    } catch (const Exception& e) {
        return e.Message();
    }
    // Success needs a text of its own, because an empty string is a real outcome here: the library
    // failed without giving a message, as with fail-empty.KLX.
    return QStringLiteral("<none>");
}

TEST(OldProjectImportTest, CallsTheLibraryAndReportsItsMessage) {
    QTemporaryDir dir;
    const QString target = dir.filePath("copy.KLX");
    EXPECT_EQ(Failure(dir.filePath("old.KLX"), target, FAKE_PROJECT_PARSER), "<none>");
    EXPECT_TRUE(QFile::exists(target));

    const QString longMessage = Failure("fail-long.KLX", target, FAKE_PROJECT_PARSER);
    // The longest message is 254 characters, which with the closing zero takes 255 units.
    EXPECT_EQ(longMessage.size(), 254);
    EXPECT_TRUE(longMessage.startsWith(QStringLiteral("あぃいぅ")));
    EXPECT_EQ(Failure("fail-empty.KLX", target, FAKE_PROJECT_PARSER), "");
}

TEST(OldProjectImportTest, MissingLibraryOrExportOrRelativePathFails) {
    const QString message = QStringLiteral("libVantorProjectParser.soの読み込みに失敗しました。");
    EXPECT_EQ(Failure("a.KLX", "b.KLX", "/nonexistent/libVantorProjectParser.so"), message);
    EXPECT_EQ(Failure("a.KLX", "b.KLX", "libc.so.6"), message); // relative: never searched for
    EXPECT_EQ(Failure("a.KLX", "b.KLX", "/lib/x86_64-linux-gnu/libc.so.6"), message); // no Import
    EXPECT_TRUE(OldProjectParserLibraryPath().endsWith("/libVantorProjectParser.so"));
}

} // namespace
