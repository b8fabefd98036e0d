#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>
#include <vector>

#include "collect/engine_context.h"
#include "controls/keyword_list.h"
#include "text/text.h"

// The keyword list "列表内容采集" across runs, in two files of F/data:
// - the item file "列表内容采集.ebb": per row a row record, then one column record for each further
//   column. A record is its kind (1 byte: 0 row, 1 column), its image index, state image index,
//   indent and value (32-bit little-endian each; written as -1, -1, 0 and the row's value, or 0 in a
//   column record), then its text and an empty second text, each ended by a zero byte. No header,
//   count or trailer.
// - the check file "列表内容采集.ebs": each row's check state in decimal followed by "," ("1,0,1,").
namespace lanque {

// Item and check files larger than this are not read.
inline constexpr std::size_t kListFileLimit = std::size_t{256} << 20;

std::filesystem::path ListItemFile(const std::filesystem::path& programFolder);
std::filesystem::path ListCheckFile(const std::filesystem::path& programFolder);

// The item file's bytes for the rows: three columns, number, keyword and status. A text ends at
// its first zero byte, which it cannot hold.
Bytes ListItemBytes(const std::vector<KeywordRow>& rows);
// The rows of an item file's bytes, as far as they hold whole records; a column record fills the
// next column of the row before it (columns past the third are dropped, a column record before any
// row is). A row's check state is the record's state image when that is 0 or 1, else -1 (none).
// wholeBytes, when given, gets the length of the whole records read: less than the bytes' size when
// they end in a cut-off record or in bytes that are no record.
std::vector<KeywordRow> ParseListItems(std::string_view bytes, std::size_t* wholeBytes = nullptr);

// Writes both files, each replaced in one step and readable by its owner only; F/data is created
// when missing. A file there that cannot be read is moved aside first, never written over. Window
// events are processed every 1000 rows. False when a file could not be written.
bool SaveListRows(const KeywordList& list, const std::filesystem::path& programFolder);
// Replaces the list's rows with those of the item file (a missing file gives an empty list), then
// sets the check state of row i to the check file's entry i (an entry that is no number gives 0)
// up to the first row without an entry. Window events are processed every 1000 rows. F/data is
// created when missing. A file that is there but cannot be read, or an item file read only in part
// (the rows before the cut are restored), is moved aside and the log (when given) says where; the
// check file goes aside with an item file set aside. False when a file was there and could not be
// read whole.
bool RestoreListRows(KeywordList& list, const std::filesystem::path& programFolder, LogSink* log = nullptr);

}  // namespace lanque
