// lanque-services: every outside service of the program as a loopback reference implementation, for
// testing and demonstration. Runs until SIGINT or SIGTERM.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <pthread.h>
#include <signal.h>

#include "services/service_set.h"

using namespace lanque::services;

namespace {

// Prints to stdout. main calls it for --help and -h, and after any argument error.
void PrintUsage() {
    std::printf(
        "usage: lanque-services [options]\n"
        "  --SERVICE-port=N        port of a service (0 picks a free port); SERVICE is rewrite, translate,\n"
        "                          search, article, proxy or notice (defaults 18601 to 18606)\n"
        "  --fault-SERVICE=PLAN    fault injection, PLAN = latency=MS,rtt=MS,slow=MS,stall=MS,empty=SHARE,\n"
        "                          garbage=SHARE,reset=SHARE,huge=SHARE,trickle=SHARE,block=SHARE,burst=N,\n"
        "                          seed=N (any subset),\n"
        "                          e.g. --fault-search=empty=0.2,seed=7; rtt=MS makes the service a round\n"
        "                          trip away: a new connection waits one, every byte takes half of one\n"
        "                          block=SHARE (search only) turns that share of result pages away as a\n"
        "                          verification page, a redirect off the engine's host, or 429/403/503\n"
        "                          with Retry-After: 1; burst=N refuses (429) every result page past N in\n"
        "                          one second\n"
        "  --tls                   serve https with a throw-away CA made at start; its certificate is\n"
        "                          written to a file that LANQUE_CA_FILE names among the export lines\n"
        "  --ca-file=PATH          where --tls writes the CA certificate (default: a file of this process\n"
        "                          in $TMPDIR or /tmp, removed when the services stop)\n"
        "  --seed=N                seed of every fault plan that names none (default 1)\n"
        "  --account=USER:SECRET   one more account of the rewriting service\n"
        "  --proxy-order=NO:SECRET one more order of the forwarding proxy\n"
        "  --proxy-tolerance=S     accepted age of a proxy time stamp in seconds (default 300)\n"
        "  --article-base=URL      where the search engine's redirects point (default: the article "
        "platform)\n");
}

// Splits at the first colon, so "USER:a:b" gives "USER" and "a:b". Text with no colon, or text
// that starts with one, fails; an empty part after the colon is accepted.
bool SplitPair(const std::string& text, std::string& first, std::string& second) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    first = text.substr(0, colon);
    second = text.substr(colon + 1);
    return true;
}

// Reads decimal only. Empty text, trailing characters such as "80x", and values outside 0 to 65535
// all fail. The same check serves --proxy-tolerance, so its seconds are also bounded by 65535.
bool ParsePort(const std::string& text, int& port) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < 0 || value > 65535)
        return false;
    port = static_cast<int>(value);
    return true;
}

// Each argument splits at its first '=' into key and value; without '=' the value is empty. A
// later repeat of an option replaces an earlier one. A key matched by nothing below ends parsing
// as an unknown option, and so does a matched key whose value check fails, such as --account
// without a colon or an empty --ca-file.
bool ParseArguments(int argc, char** argv, ServiceConfig& config, std::string& error) {
    uint64_t seed = 1;
    std::map<Service, std::string> faultTexts;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const size_t equals = argument.find('=');
        const std::string key = argument.substr(0, equals);
        const std::string value = equals == std::string::npos ? std::string() : argument.substr(equals + 1);
        Service service{};
        std::string first, second;
        // The size check leaves at least one character between "--" and "-port". For
        // "--search-port" the name is key.substr(2, 13 - 7), which is six characters.
        if (key.rfind("--", 0) == 0 && key.size() > 7 && key.compare(key.size() - 5, 5, "-port") == 0 &&
            ServiceByName(key.substr(2, key.size() - 7), service)) {
            if (!ParsePort(value, config.ports[service]))
                return error = "bad port: " + argument, false;
        } else if (key.rfind("--fault-", 0) == 0 && ServiceByName(key.substr(8), service)) {
            // Fault texts are only stored here and parsed after the loop, so --seed applies
            // wherever it stands among the arguments.
            faultTexts[service] = value;
        } else if (key == "--seed") {
            char* end = nullptr;
            seed = std::strtoull(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0')
                return error = "bad seed: " + argument, false;
        } else if (key == "--account" && SplitPair(value, first, second)) {
            config.accounts[first] = second;
        } else if (key == "--proxy-order" && SplitPair(value, first, second)) {
            config.orders[first] = second;
        } else if (key == "--proxy-tolerance") {
            int seconds = 0;
            if (!ParsePort(value, seconds))
                return error = "bad tolerance: " + argument, false;
            config.toleranceSeconds = seconds;
        } else if (argument == "--tls") {
            // The whole argument is compared, so "--tls=1" is an unknown option.
            config.tls = true;
        } else if (key == "--ca-file" && !value.empty()) {
            config.caFile = value;
        } else if (key == "--article-base" && !value.empty()) {
            config.articleBase = value;
        } else {
            return error = "unknown option: " + argument, false;
        }
    }
    for (const auto& [service, text] : faultTexts) {
        FaultPlan plan;
        // The global seed is set before parsing and stays in place unless ParseFaultPlan sets
        // another from the plan text.
        plan.seed = seed;
        if (!ParseFaultPlan(text, plan, error))
            return error = std::string(ServiceName(service)) + ": " + error, false;
        config.faults[service] = plan;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        // Help is looked for before any parsing, so --help works even next to a bad option.
        if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h") {
            PrintUsage();
            return 0;
        }
    }
    ServiceConfig config = ServiceConfig::Defaults();
    std::string error;
    // The exit status is 2 for bad arguments, 1 when the services cannot start, and 0 after a
    // signal stops them.
    if (!ParseArguments(argc, argv, config, error)) {
        std::fprintf(stderr, "lanque-services: %s\n", error.c_str());
        PrintUsage();
        return 2;
    }
    // The signals are taken by sigwait below; every service thread inherits the blocked mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // With SIGPIPE ignored, writing to a client that has closed its socket makes the write fail
    // with EPIPE instead of ending the process.
    signal(SIGPIPE, SIG_IGN);

    ServiceSet services;
    if (!services.Start(config, error)) {
        std::fprintf(stderr, "lanque-services: %s\n", error.c_str());
        return 1;
    }
    std::printf("lanque-services: reference services on loopback, for testing and demonstration\n");
    for (const std::string& line : services.Describe())
        std::printf("  %s\n", line.c_str());
    std::printf("point the program at them with:\n");
    for (const std::string& line : services.EnvironmentLines())
        std::printf("  export %s\n", line.c_str());
    std::printf("ready\n");
    // "ready" follows the export lines and stdout is flushed. When stdout is a pipe it is fully
    // buffered, and a reader waiting for "ready" would otherwise see nothing.
    std::fflush(stdout);

    int received = 0;
    // Blocks the main thread until SIGINT or SIGTERM arrives; either signal leads to the same
    // Stop.
    sigwait(&signals, &received);
    services.Stop();
    std::printf("lanque-services: stopped\n");
    return 0;
}
