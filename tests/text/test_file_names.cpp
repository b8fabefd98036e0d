#include <filesystem>
#include <set>
#include <string>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "support/test_support.h"
#include "text/encodings.h"
#include "text/file_names.h"

namespace lanque {
namespace {

namespace fs = std::filesystem;

// "种" in GBK is two bytes, in UTF-8 three.
std::string Zhong(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += "\xd6\xd6";
    }
    return text;
}

// Existing users' folders and files keep their names.
TEST(FileNames, NamesThatWorkKeepTheirPlainUtf8) {
    const struct {
        std::string gbk;
        std::string suffix;
        std::string utf8;
    } cases[] = {
        {"标题", "", test::Utf8(u8"标题")},
        {"标题", ".txt", test::Utf8(u8"标题.txt")},
        {"...", "", "..."},      // dots inside a name are ordinary characters
        {" a b ", "", " a b "},  // so are blanks around other characters
        {"问题？答案", "", test::Utf8(u8"问题？答案")},
        {"TCP_IP", "", "TCP_IP"},
        {Zhong(85), "", GbkToUtf8(Zhong(85))},  // 255 bytes, the most a name may have
        {std::string(251, 'a'), ".txt", std::string(251, 'a') + ".txt"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileNameOnDisk(c.gbk, c.suffix), c.utf8) << c.utf8;
    }
}

// Creates the file in the folder; true when it is there afterwards as one entry of that folder.
bool MakesOneEntry(const fs::path& folder, const std::string& name) {
    const fs::path file = folder / name;
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return file.parent_path() == folder && fs::is_regular_file(file);
}

TEST(FileNames, OtherNamesGetAWorkingNameOfTheirOwn) {
    const std::string names[] = {"", "   ", "　", ".", "..", "a/b", "a_b/", "../x", "/",
                                 std::string("a\0b", 3),
                                 // a lone lead byte at the end is dropped by the conversion, leaving ".."
                                 "..\x81", "TCP/IP",
                                 Zhong(86),  // 258 bytes in UTF-8
                                 Zhong(300),
                                 Zhong(299) + "\xb9\xfb",  // the same but for its last character
                                 std::string(256, 'a'), std::string(252, 'a')};  // too long with ".txt" only
    for (const std::string suffix : {"", ".txt"}) {
        test::TempDir folder;
        std::set<std::string> given;
        for (const std::string& name : names) {
            const std::string onDisk = FileNameOnDisk(name, suffix);
            SCOPED_TRACE(onDisk);
            EXPECT_LE(onDisk.size(), kMostNameBytes);
            EXPECT_TRUE(IsValidUtf8(onDisk));
            EXPECT_TRUE(onDisk.ends_with(suffix));
            EXPECT_TRUE(given.insert(onDisk).second) << "two names share one";
            EXPECT_TRUE(MakesOneEntry(folder.path(), onDisk));
        }
    }
}

TEST(FileNames, AWorkingNameKeepsWhatItCanOfTheName) {
    // Pinned: a folder named once must be found again by later versions.
    EXPECT_EQ(FileNameOnDisk("TCP/IP"), "TCP_IP-c8b02aa82c73db74");
    const std::string longName = FileNameOnDisk(Zhong(300), ".txt");
    EXPECT_TRUE(longName.starts_with(GbkToUtf8(Zhong(75)))) << longName;
    EXPECT_EQ(FileNameOnDisk("..").size(), 16u);  // the digest alone
}

}  // namespace
}  // namespace lanque
