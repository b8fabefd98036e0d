#include <gtest/gtest.h>

#include "settings/ini_file.h"
#include "support/file_helpers.h"
#include "support/gbk_assert.h"
#include "support/test_support.h"

namespace lanque {
namespace {

using test::ReadFileBytes;
using test::WriteFileBytes;
using namespace std::string_literals;

TEST(IniFile, ReadsSectionsAndKeysAndAMissingKeyIsEmpty) {
    const IniFile ini = IniFile::Parse(
        "; comment\r\n[编辑框]\r\n编辑框_Page=7\r\n  编辑框5 = 中文 值 "
        "\r\n[选择框]\n选择框1=真\n编辑框_Page=x\r\n"
        "[编辑框]\r\n编辑框_Page=second\r\n编辑框6==a=b\r\n");
    struct Case {
        Text section, key;
        std::optional<Text> value;
    } cases[] = {
        {"编辑框", "编辑框_Page", "7"},    // the first of repeated keys counts
        {"编辑框", "编辑框5", "中文 值"},  // blanks around key and value go
        {"选择框", "选择框1", "真"},       // a lone LF ends a line too
        {"选择框", "编辑框_Page", "x"},    // sections are apart
        {"编辑框", "编辑框6", "=a=b"},     // the value is everything after the first "="
        {"编辑框", "编辑框9", std::nullopt}, {"日期框", "编辑框_Page", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ini.Find(c.section, c.key), c.value) << test::GbkForDisplay(c.key);
        EXPECT_GBK_EQ(ini.Get(c.section, c.key), c.value.value_or(""));
    }
}

TEST(IniFile, SetReplacesOrAddsAndKeepsEveryOtherLine) {
    IniFile ini = IniFile::Parse("; kept\r\n[a]\r\nx=1\r\n\r\n# also kept\r\ny=2\r\n");
    ini.Set("a", "x", "10");
    ini.Set("a", "z", "3");
    ini.Set("新", "k", "line one\r\nline two\nthree");
    EXPECT_GBK_EQ(
        ini.Serialize(),
        "; kept\r\n[a]\r\nx=10\r\n\r\n# also kept\r\ny=2\r\nz=3\r\n[新]\r\nk=line one  line two three\r\n");
    EXPECT_EQ(IniFile::Parse(ini.Serialize()).Get("新", "k"), "line one  line two three");
}

TEST(IniFile, LongValuesComeBackCutWithoutSplittingACharacter) {
    IniFile ini;
    ini.Set("s", "ascii", Text(kIniValueLimit + 5, 'a'));
    ini.Set("s", "gbk", Text(kIniValueLimit - 1, 'a') + "中文");
    ini.Set("s", "exact", Text(kIniValueLimit, 'b'));
    const IniFile back = IniFile::Parse(ini.Serialize());
    EXPECT_EQ(back.Get("s", "ascii"), Text(kIniValueLimit, 'a'));
    EXPECT_EQ(back.Get("s", "gbk"), Text(kIniValueLimit - 1, 'a'));
    EXPECT_EQ(back.Get("s", "exact"), Text(kIniValueLimit, 'b'));
}

TEST(IniFile, GarbageGivesWhatIsWholeAndALastLineWithoutItsLineBreakIsReadAsAnyOther) {
    struct Case {
        std::string bytes;
        Text section, key;
        std::optional<Text> value;
    } cases[] = {
        {"[a]\r\nk=whole\r\nm=last line", "a", "m", "last line"},
        {"[a]\r\nk=whole\r\nm=last line", "a", "k", "whole"},
        {"[a]\nk=1\n[b]", "b", "k", std::nullopt},
        {"k=1\r\n[b]\r\nm=2\r", "b", "m", "2"},
        {"[a\r\nk=1\r\n", "a", "k", "1"},  // a section line without its bracket
        {"k=1\r\n[a]\r\n", "", "k", std::nullopt},
        {"\0\xFF\x81=\r\n[\xFF]\r\n=v\r\n\x81\x7C=\x80\r\n"s, "\xFF", "\x81\x7C", "\x80"},
        {"[\x81]]\r\nk=1\r\n", "\x81]", "k", "1"},  // 81 5D is one character
        {std::string(100000, '['), "a", "k", std::nullopt},
        {std::string(100000, '='), "a", "k", std::nullopt},
        {"", "a", "k", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IniFile::Parse(c.bytes).Find(c.section, c.key), c.value) << test::GbkForDisplay(c.bytes);
    }
}

TEST(IniFile, WhatIsWrittenReadsBackTheSame) {
    // A section line cut off after the first byte of a character: written back as "[\xD7]", the bracket
    // would become that character's second byte, and the section another one.
    for (const std::string bytes :
         {"[\xD7\nk=1\r\n", "[a\xD7 \r\nk=1\r\n", "[v \x83\nk=1\r\n", "[\x8e \x83\nk=1\r\n"}) {
        const Bytes written = IniFile::Parse(bytes).Serialize();
        EXPECT_EQ(IniFile::Parse(written).Serialize(), written) << test::GbkForDisplay(bytes);
    }
}

TEST(IniFile, SaveReplacesTheFileOwnerOnlyAndLoadReadsItBack) {
    test::TempDir dir;
    const auto file = dir.path() / "setsoft.ini";
    EXPECT_FALSE(IniFile::Load(file).has_value());
    IniFile ini;
    ini.Set("编辑框", "编辑框_Page", "9");
    ASSERT_TRUE(ini.Save(file));
    EXPECT_EQ(test::FileMode(file), 0600u);
    EXPECT_GBK_EQ(ReadFileBytes(file), "[编辑框]\r\n编辑框_Page=9\r\n");
    EXPECT_EQ(IniFile::Load(file)->Get("编辑框", "编辑框_Page"), "9");

    ini.Set("编辑框", "编辑框_Page", std::string(4000, 'x'));
    {
        test::FileSizeLimit limit(1000);
        EXPECT_FALSE(ini.Save(file));
    }
    EXPECT_EQ(IniFile::Load(file)->Get("编辑框", "编辑框_Page"), "9");
}

// What a user writes with a Linux editor: UTF-8, with or without a byte-order mark, LF line ends. It reads
// as the program's own GBK file does, and the next save writes GBK.
TEST(IniFile, AFileWrittenInUtf8ReadsAsTheProgramsOwn) {
    test::TempDir dir;
    const auto file = dir.path() / "setsoft.ini";
    const std::string utf8 = test::Utf8(u8"[编辑框]\n编辑框_Page=8\n[设置]\n选择框_任意站点=真\n");
    for (const std::string& bytes : {utf8, "\xEF\xBB\xBF" + utf8}) {
        ASSERT_TRUE(WriteFileBytes(file, bytes));
        IniFile ini = IniFile::Load(file).value();
        EXPECT_EQ(ini.Get("编辑框", "编辑框_Page"), "8");
        EXPECT_GBK_EQ(ini.Get("设置", "选择框_任意站点"), "真");
        ini.Set("编辑框", "编辑框_Page", "9");
        ASSERT_TRUE(ini.Save(file));
        EXPECT_GBK_EQ(ReadFileBytes(file), "[编辑框]\r\n编辑框_Page=9\r\n[设置]\r\n选择框_任意站点=真\r\n");
    }
}

}  // namespace
}  // namespace lanque
