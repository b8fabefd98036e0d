// The program as main starts it, with a long task running in the article pool when its window is closed.
// Prints "closing" just before the close, so a test can time the way from there to the process's end.
#include <QApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "gui/main_window.h"
#include "gui/program.h"

int main(int argc, char** argv) {
    using namespace lanque;
    QApplication app(argc, argv);
    Program program(
        {.folder = std::filesystem::path(argv[argc - 1]), .endpoints = Endpoints::FromEnvironment()});
    Globals& globals = *program.Context()->globals;
    globals.ArticlePool.Create(1);
    globals.ArticlePool.Submit([](int, int) { std::this_thread::sleep_for(std::chrono::minutes(1)); });
    QTimer::singleShot(0, &program.Window(), [&program] {
        std::puts("closing");
        std::fflush(stdout);
        program.Window().close();
    });
    const int code = program.Run();
    std::fflush(nullptr);
    std::_Exit(code);
}
