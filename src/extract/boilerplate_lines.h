#pragma once

#include <string>
#include <string_view>
#include <vector>

// Lines that stand around an article on every page of a site rather than in it: copyright notices, editor
// credits ("责任编辑"), share and follow prompts.
namespace lanque {

bool IsBoilerplateLine(std::string_view line);

// The text split at its line breaks, each line trimmed (the ideographic and no-break spaces too), empty
// lines and boilerplate lines left out.
std::vector<std::string> SplitParagraphs(std::string_view text);

}  // namespace lanque
