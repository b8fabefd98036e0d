/*
 * Helpers for tests: a self-removing random temporary folder, UTF-8 from u8 literals, hexadecimal
 * dumps, a free loopback port, and whole-file reads and writes.
 */
#include "support/test_support.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lanque::test {

TempDir::TempDir() {
    // LANQUE_TEST_TMP, when set, replaces the system temporary folder as the base.
    const char* root = std::getenv("LANQUE_TEST_TMP");
    std::filesystem::path base = root ? std::filesystem::path(root) : std::filesystem::temp_directory_path();
    std::random_device device;
    std::mt19937_64 random(device());
    for (;;) {
        m_path = base / ("lanque-" + std::to_string(random()));
        std::error_code error;
        std::filesystem::create_directories(base, error);
        // create_directory returns false when the name already exists, so the loop draws new
        // random names until it makes a folder of its own.
        if (std::filesystem::create_directory(m_path, error)) {
            return;
        }
    }
}

TempDir::~TempDir() {
    std::error_code error;
    std::filesystem::remove_all(m_path, error);
}

std::string Utf8(std::u8string_view text) {
    return std::string(text.begin(), text.end());
}

std::string HexDigits(std::string_view bytes) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char c : bytes) {
        // High nibble first: the byte 0x0A gives "0A".
        hex += kHex[c >> 4];
        hex += kHex[c & 15];
    }
    return hex;
}

int FreeLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    // Binding to port 0 makes the kernel pick a free port; the socket is then closed, so the port
    // is free only at that moment. The result is 0 on failure.
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    if (fd >= 0) {
        close(fd);
    }
    return port;
}

Bytes ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    // A missing file leaves the stream failed and the result empty.
    return out.str();
}

bool WriteFileBytes(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace lanque::test
