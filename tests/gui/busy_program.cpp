// The program as main starts it, with a long task running in the article pool, ended the way the last
// argument says: "close" closes the window, "signal" waits for SIGTERM. Prints "ready" just before, so
// a test can time the way from there to the process's end. The first argument is the program folder,
// where it has recorded one address and stored one article before.
#include <QApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "db/article_store.h"
#include "gui/main_window.h"
#include "gui/program.h"

int main(int argc, char** argv) {
    using namespace lanque;
    if (argc < 3) {
        return 2;
    }
    QApplication app(argc, argv);
    Program program({.folder = std::filesystem::path(argv[1]), .endpoints = Endpoints::FromEnvironment()});
    CloseOnTerminationSignals(program.Window());
    Globals& globals = *program.Context()->engine.globals;
    ArticleStore& database = *program.Context()->engine.database;
    if (database.RecordAddress("http://127.0.0.1/s?id=1") != RecordOutcome::New ||
        database.StoreArticle("关键词", "标题", "正文", nullptr) != StoreOutcome::Stored) {
        return 1;
    }
    globals.ArticlePool.Create(1);
    globals.ArticlePool.Submit([](int, int) { std::this_thread::sleep_for(std::chrono::minutes(1)); });
    const bool closeWindow = std::strcmp(argv[2], "close") == 0;
    QTimer::singleShot(0, &program.Window(), [&program, closeWindow] {
        std::puts("ready");
        std::fflush(stdout);
        if (closeWindow) {
            program.Window().close();
        }
    });
    const int code = program.Run();
    std::fflush(nullptr);
    std::_Exit(code);
}
