// One generation with the translation round trip, one without, and a batch over the text files of
// FOLDER/files into FOLDER/out, through the window model's buttons as the window presses them. Prints
// the result boxes and the log lines (UTF-8) for scripts/compare-runs. Literals are GBK, as everywhere.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "app/app_context.h"
#include "app/generation_commands.h"
#include "text/encodings.h"

using namespace lanque;

namespace {

void Print(const char* label, const Text& text) {
    std::printf("%s=%s\n", GbkToUtf8(label).c_str(), GbkToUtf8(text).c_str());
}

void Generate(AppContext& context, GenerationCommands& commands, const char* passes, bool roundTrip) {
    ControlBoard& board = context.board;
    board.SetText("编辑框2", "我们的文章非常重要！\r\n第二段也很重要。");
    board.SetText("编辑框5", passes);
    board.SetChecked("选择框3", roundTrip);
    board.Click("按钮1");
    commands.WaitUntilIdle();
    for (const char* box : {"编辑框3", "编辑框4", "编辑框6", "编辑框7"}) {
        Print(box, board.GetText(box));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: compare_probe FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    const auto context = MakeAppContext(folder, Endpoints::FromEnvironment());
    context->log.SetLineSink([](const Text& line) { Print("log", line); });
    const auto commands = InstallGenerationCommands(context);
    Generate(*context, *commands, "2", true);
    Generate(*context, *commands, "1", false);

    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "files")) {
        files.push_back(entry.path());
    }
    files.push_back(folder / "files" / "missing.txt");
    std::sort(files.begin(), files.end());
    commands->Batch()->SetBatchFiles(files);
    commands->Batch()->SetBatchSaveFolder(folder / "out");
    context->board.Click("按钮3");
    commands->WaitUntilIdle();
    Print("caption", context->board.Caption("按钮3"));
    return 0;
}
