#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// GBK names (keywords, titles) used as names of files and folders on disk, where names are UTF-8.
namespace lanque {

// The longest name of a file or folder the file system takes, in bytes.
inline constexpr std::size_t kMostNameBytes = 255;

// The UTF-8 name on disk of a GBK name with the suffix (".txt", or none) at its end; always one working
// entry of its folder. A name that works as it is keeps its plain UTF-8 form, as it always had. Any
// other (empty or blank, ".", "..", holding "/" or NUL, or past kMostNameBytes with its suffix) gets
// "/" and NUL replaced by "_", is cut at a character boundary to fit, and ends in "-" and a digest of
// the whole GBK name, so two names never share one; a name left with nothing but blanks and dots is the
// digest alone. A name is judged both as given and as converted, since bytes the conversion drops could
// leave "." or "..".
std::string FileNameOnDisk(std::string_view gbkName, std::string_view suffix = {});

}  // namespace lanque
