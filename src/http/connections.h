#pragma once

#include <string>

// What requests share beyond one call: the connections they keep open for the next request to the same
// host, and the certificate authorities they trust beyond the system's.
namespace lanque {

// How a request finds its connection. Kept is the program's way: each thread keeps one libcurl handle,
// with its connections, DNS answers, TLS sessions and loaded CA store, which measured faster than one
// libcurl share for all threads with a new handle per request. New (a new connection for every request)
// exists for comparisons and is chosen with LANQUE_HTTP_CONNECTIONS=new.
enum class ConnectionReuse { Kept, New };

// The way chosen at the first request, from LANQUE_HTTP_CONNECTIONS ("new"; anything else: kept).
ConnectionReuse ConnectionReuseInUse();

// Trusts the certificates of the PEM file at path for https, in addition to the system's; an empty path
// trusts the system's only. False, with a message and nothing changed, when the file cannot be read or
// holds no certificate. Until this is called the file LANQUE_CA_FILE names is trusted.
bool TrustExtraCaFile(const std::string& path, std::string& error);

}  // namespace lanque
