#include <string>

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "text/file_names.h"

namespace lanque {
namespace {

TEST(FileNames, SafeNamesAreTheirUtf8) {
    const struct {
        std::string gbk;
        std::string utf8;
    } cases[] = {
        {"标题", test::Utf8(u8"标题")},
        {"...", "..."},      // dots inside a name are ordinary characters
        {" a b ", " a b "},  // so are blanks around other characters
        {"问题？答案", test::Utf8(u8"问题？答案")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SafeFileName(c.gbk), c.utf8) << c.utf8;
    }
}

TEST(FileNames, NamesThatWouldLeaveTheirFolderAreRefused) {
    const std::string names[] = {"", "   ", "　", ".", "..", "a/b", "../x", "/", std::string("a\0b", 3),
                                 // a lone lead byte at the end is dropped by the conversion, leaving ".."
                                 "..\x81"};
    for (const std::string& name : names) {
        EXPECT_FALSE(SafeFileName(name).has_value()) << name;
    }
}

}  // namespace
}  // namespace lanque
