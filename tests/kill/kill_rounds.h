#pragma once

#include <cstdlib>
#include <random>

// What the kill tests share: how many rounds they make, and the seed of the random moments they kill at.
namespace lanque::test {

// LANQUE_KILL_ROUNDS when set (the long runs set it), else the given number.
inline int KillRounds(int otherwise) {
    const char* value = std::getenv("LANQUE_KILL_ROUNDS");
    const int rounds = value ? std::atoi(value) : 0;
    return rounds > 0 ? rounds : otherwise;
}

// LANQUE_KILL_SEED when set, to run a failing order of kills again; else a random one.
inline unsigned KillSeed() {
    const char* value = std::getenv("LANQUE_KILL_SEED");
    return value ? static_cast<unsigned>(std::strtoul(value, nullptr, 10)) : std::random_device{}();
}

}  // namespace lanque::test
