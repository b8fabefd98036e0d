#include "services/service_set.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "concurrency/file_descriptor.h"
#include "services/other_sites.h"
#include "services/pages.h"
#include "services/round_trip_relay.h"
#include "services/service_text.h"
#include "services/throwaway_ca.h"
#include "services/translate_service.h"

namespace lanque::services {

namespace {

constexpr size_t kMaxBodyBytes = 64 * 1024 * 1024;
constexpr const char* kJson = "application/json; charset=utf-8";
constexpr const char* kHtml = "text/html; charset=utf-8";
constexpr const char* kPlain = "text/plain; charset=utf-8";

// A body of kHugeBodyBytes filler bytes in 64 KiB chunks with no length announced, so the reader only
// learns its size by reading it; nothing of it is held in memory.
httplib::ContentProviderWithoutLength HugeBody() {
    auto sent = std::make_shared<size_t>(0);
    return [sent](size_t, httplib::DataSink& sink) {
        static const std::string chunk(size_t{64} << 10, ' ');
        if (*sent >= kHugeBodyBytes) {
            sink.done();
            return true;
        }
        *sent += chunk.size();
        return sink.write(chunk.data(), chunk.size());
    };
}

// Sends a reply through the service's fault plan: added latency, then perhaps an empty or garbage body,
// a connection cut after half the body, a huge body, the body one byte a second, a stall after half the
// body, or the body in slow chunks.
void Deliver(FaultInjector& faults, httplib::Response& res, int status, std::string body, const char* type) {
    PauseMs(faults.Plan().latencyMs);
    const FaultKind kind = faults.Next();
    res.status = status;
    switch (kind) {
        case FaultKind::Empty:
            res.status = 200;
            res.set_content(std::string(), type);
            return;
        case FaultKind::Garbage:
            res.status = 200;
            res.set_content(faults.GarbageBody(faults.Served()), type);
            return;
        case FaultKind::Reset: {
            auto shared = std::make_shared<std::string>(std::move(body));
            res.set_content_provider(shared->size() + 1, type,
                                     [shared](size_t, size_t, httplib::DataSink& sink) {
                                         sink.write(shared->data(), shared->size() / 2);
                                         return false;  // the connection is dropped mid-body
                                     });
            return;
        }
        case FaultKind::Huge:
            res.status = 200;
            res.set_chunked_content_provider(type, HugeBody());
            return;
        case FaultKind::Trickle: {
            auto shared = std::make_shared<std::string>(std::move(body));
            res.set_content_provider(
                shared->size(), type, [shared, &faults](size_t offset, size_t, httplib::DataSink& sink) {
                    return faults.Pause(kTrickleByteMs) && sink.write(shared->data() + offset, 1);
                });
            return;
        }
        case FaultKind::None:
            break;
    }
    if (faults.Plan().stallMs > 0) {
        auto shared = std::make_shared<std::string>(std::move(body));
        res.set_content_provider(
            shared->size(), type, [shared, &faults](size_t offset, size_t length, httplib::DataSink& sink) {
                // The first half at once, then the stall, then the rest.
                const size_t half = shared->size() / 2;
                if (offset < half)
                    return sink.write(shared->data() + offset, half - offset);
                return faults.Pause(faults.Plan().stallMs) && sink.write(shared->data() + offset, length);
            });
        return;
    }
    const int slowMs = faults.Plan().slowBodyMs;
    if (slowMs <= 0) {
        res.set_content(body, type);
        return;
    }
    auto shared = std::make_shared<std::string>(std::move(body));
    res.set_content_provider(shared->size(), type,
                             [shared, slowMs](size_t offset, size_t length, httplib::DataSink& sink) {
                                 const size_t chunk = std::min(length, kSlowChunkBytes);
                                 if (offset > 0) {
                                     PauseMs(slowMs);
                                 }
                                 return sink.write(shared->data() + offset, chunk);
                             });
}

// A result-page request turned away as the block says; refusals take 429, 403 and 503 by turn.
void DeliverBlock(FaultInjector& faults, httplib::Response& res, BlockKind block, unsigned turn) {
    switch (block) {
        case BlockKind::VerifyPage:
            Deliver(faults, res, 200, VerificationPage(), kHtml);
            return;
        case BlockKind::OffHostRedirect:
            res.set_header("Location", kVerificationAddress);
            Deliver(faults, res, 302, std::string(), kHtml);
            return;
        case BlockKind::Refusal: {
            static constexpr int kStatuses[] = {429, 403, 503};
            res.set_header("Retry-After", "1");
            Deliver(faults, res, kStatuses[turn % 3], "blocked\n", kPlain);
            return;
        }
        case BlockKind::None:
            break;
    }
}

struct HttpService {
    HttpService(const FaultPlan& plan, const ThrowawayCa* tls)
        : server(
              tls ? std::make_unique<httplib::SSLServer>(tls->serverCertificate.get(), tls->serverKey.get())
                  : std::make_unique<httplib::Server>()),
          faults(plan) {}
    std::unique_ptr<httplib::Server> server;
    FaultInjector faults;
    std::thread thread;
    std::atomic<bool> listenEnded{false};
    int port = 0;                           // where clients connect: the relay's port when there is one
    int listenPort = 0;                     // where httplib listens
    std::unique_ptr<RoundTripRelay> relay;  // with a round-trip fault
};

// A connection a client keeps holds one of httplib's threads while it waits, so the pool must outnumber
// the connections a collection run keeps; and a kept connection serves many requests, as web servers let
// it.
constexpr size_t kServiceThreads = 64;
constexpr size_t kRequestsPerConnection = 100;
constexpr time_t kKeepAliveSeconds = 1;  // a stopping server waits this long for idle ones

// httplib's stop() does nothing before the listening loop has started, so Start waits for it.
void WaitUntilListening(const HttpService& s) {
    while (!s.server->is_running() && !s.listenEnded.load()) {
        std::this_thread::yield();
    }
}

// Opens and closes one connection to a loopback port.
void PokePort(int port) {
    const FileDescriptor fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd)
        return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A poke that cannot connect has nothing to wake.
    (void)::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
}

// httplib's own multipart reader wants a line break after the closing boundary, which the program's upload
// does not send, and it refuses a form body above 8 KB, which an article's form request exceeds. The
// services read both kinds of body themselves, so httplib is shown another content type for them.
constexpr const char* kUploadTypeHeader = "X-Lanque-Upload-Type";
constexpr const char* kFormType = "application/x-www-form-urlencoded";

httplib::Server::HandlerResponse HideBodyTypes(const httplib::Request& req, httplib::Response&) {
    const std::string type = req.get_header_value("Content-Type");
    const bool multipart = req.is_multipart_form_data();
    if (multipart || type == kFormType) {
        // The request object is httplib's own, non-const one; only its header map is changed here.
        auto& headers = const_cast<httplib::Request&>(req).headers;
        headers.erase("Content-Type");
        headers.emplace("Content-Type", "application/octet-stream");
        if (multipart) {
            headers.emplace(kUploadTypeHeader, type);
        }
    }
    return httplib::Server::HandlerResponse::Unhandled;
}

}  // namespace

const char* ServiceName(Service service) {
    switch (service) {
        case Service::Rewrite:
            return "rewrite";
        case Service::Translate:
            return "translate";
        case Service::Search:
            return "search";
        case Service::Article:
            return "article";
        case Service::Proxy:
            return "proxy";
        case Service::Notice:
            return "notice";
    }
    return "";
}

bool ServiceByName(const std::string& name, Service& service) {
    for (Service candidate : kAllServices) {
        if (name == ServiceName(candidate)) {
            service = candidate;
            return true;
        }
    }
    return false;
}

ServiceConfig ServiceConfig::Defaults() {
    ServiceConfig config;
    config.ports = {{Service::Rewrite, 18601}, {Service::Translate, 18602}, {Service::Search, 18603},
                    {Service::Article, 18604}, {Service::Proxy, 18605},     {Service::Notice, 18606}};
    return config;
}

struct ServiceSet::Impl {
    ServiceConfig config;
    std::unique_ptr<ThrowawayCa> tls;
    std::string caFile;  // where the CA certificate was written
    std::map<Service, std::unique_ptr<HttpService>> http;
    std::unique_ptr<ForwardProxy> proxy;
    std::unique_ptr<RoundTripRelay> proxyRelay;

    std::string Scheme() const { return tls ? "https://" : "http://"; }
    bool StartTls(std::string& error);

    void AddRoutes(Service service, HttpService& s);
    // The site service's base, which serves the article sites of other shapes.
    std::string SiteBase() const {
        return Scheme() + "127.0.0.1:" + std::to_string(http.at(Service::Notice)->port);
    }
    std::string ArticleBase() const {
        if (!config.articleBase.empty())
            return config.articleBase;
        return Scheme() + "127.0.0.1:" + std::to_string(http.at(Service::Article)->port);
    }
};

void ServiceSet::Impl::AddRoutes(Service service, HttpService& s) {
    FaultInjector& faults = s.faults;
    httplib::Server& server = *s.server;
    switch (service) {
        case Service::Rewrite:
            server.Post("/api.php", [this, &faults](const httplib::Request& req, httplib::Response& res) {
                std::string reply;
                if (req.has_header(kUploadTypeHeader)) {
                    std::map<std::string, std::string> parts;
                    if (!ParseMultipart(req.get_header_value(kUploadTypeHeader), req.body, parts)) {
                        reply = RefusalReply(400, U8(u8"multipart 格式错误"));
                    } else {
                        const auto num = parts.find("num");
                        const auto file = parts.find("file");
                        reply = AnswerUpload(
                            num != parts.end(), num != parts.end() ? num->second : std::string(),
                            file != parts.end(), file != parts.end() ? file->second : std::string());
                    }
                } else {
                    reply = AnswerForm(req.body, config.accounts);
                }
                Deliver(faults, res, 200, std::move(reply), kJson);
            });
            server.Get("/api.php", [&faults](const httplib::Request&, httplib::Response& res) {
                Deliver(faults, res, 200, RefusalReply(405, "POST id=vip&user=...&str=...&num=1&sign=..."),
                        kJson);
            });
            break;
        case Service::Translate:
            server.Post("/translate_a/single",
                        [&faults](const httplib::Request& req, httplib::Response& res) {
                            TranslationAnswer answer =
                                AnswerTranslation(req.get_param_value("sl"), req.get_param_value("tl"),
                                                  req.get_param_value("tk"), req.body);
                            Deliver(faults, res, answer.status, std::move(answer.body),
                                    answer.status == 200 ? kJson : kPlain);
                        });
            break;
        case Service::Search: {
            const std::string self = Scheme() + "127.0.0.1:" + std::to_string(s.port);
            auto refusals = std::make_shared<std::atomic<unsigned>>(0);
            server.Get("/s", [self, refusals, &faults](const httplib::Request& req, httplib::Response& res) {
                const std::string wd = req.get_param_value("wd");
                const std::string keyword = KeywordOfQuery(wd);
                if (keyword.empty()) {
                    Deliver(faults, res, 200, SitePage(), kHtml);  // no query: no result column at all
                    return;
                }
                if (const BlockKind block = faults.NextBlock(); block != BlockKind::None) {
                    DeliverBlock(faults, res, block, refusals->fetch_add(1));
                    return;
                }
                if (!wd.starts_with("site:")) {  // unrestricted: results on sites of every shape
                    Deliver(faults, res, 200,
                            AnySiteResultPage(keyword, PageOfPn(req.get_param_value("pn")), self), kHtml);
                    return;
                }
                Deliver(faults, res, 200,
                        SearchResultPage(keyword, PageOfPn(req.get_param_value("pn")), self), kHtml);
            });
            server.Get("/link", [this, &faults](const httplib::Request& req, httplib::Response& res) {
                std::string id;
                if (std::string path; SitePathOfToken(req.get_param_value("site"), path)) {
                    res.set_header("Location", SiteBase() + path);
                    Deliver(faults, res, 302, std::string(), kHtml);
                    return;
                }
                if (!ArticleIdOfToken(req.get_param_value("url"), id)) {
                    Deliver(faults, res, 404, "unknown link\n", kPlain);
                    return;
                }
                res.set_header("Location", ArticleBase() + "/s?id=" + id);
                Deliver(faults, res, 302, std::string(), kHtml);
            });
            break;
        }
        case Service::Article: {
            const std::string self = Scheme() + "127.0.0.1:" + std::to_string(s.port);
            server.Get("/s", [self, &faults](const httplib::Request& req, httplib::Response& res) {
                const std::string id = req.get_param_value("id");
                if (!IsArticleId(id)) {
                    Deliver(faults, res, 404, ArticleMissingPage(), kHtml);
                    return;
                }
                Deliver(faults, res, 200, ArticlePage(id, self), kHtml);
            });
            break;
        }
        case Service::Notice: {
            const auto notice = [&faults](const httplib::Request&, httplib::Response& res) {
                Deliver(faults, res, 200, NoticeText(), kPlain);
            };
            server.Get("/notice", notice);
            server.Post("/notice", notice);
            server.Get("/", [&faults](const httplib::Request&, httplib::Response& res) {
                Deliver(faults, res, 200, SitePage(), kHtml);
            });
            server.Get("/home", [&faults](const httplib::Request&, httplib::Response& res) {
                Deliver(faults, res, 200, HomePage(), kHtml);
            });
            server.Get("/api", [&faults](const httplib::Request&, httplib::Response& res) {
                Deliver(faults, res, 200, ApiDocsPage(), kHtml);
            });
            // The article sites of other shapes that unrestricted result pages link to.
            server.Get(R"(/(news|blog|plain|list|repost)/\d+\.html)",
                       [&faults](const httplib::Request& req, httplib::Response& res) {
                           OtherPage page;
                           if (!OtherSitePage(req.path, page)) {
                               Deliver(faults, res, 404, "no such page\n", kPlain);
                               return;
                           }
                           Deliver(faults, res, 200, std::move(page.body), page.contentType.c_str());
                       });
            break;
        }
        case Service::Proxy:
            break;
    }
}

// A new CA and server certificate, the CA written where the configuration says (else a file of this
// process in the temporary folder) for clients to trust.
bool ServiceSet::Impl::StartTls(std::string& error) {
    auto made = std::make_unique<ThrowawayCa>();
    if (!MakeThrowawayCa(*made, error))
        return false;
    std::string path = config.caFile;
    if (path.empty()) {
        const char* folder = std::getenv("TMPDIR");
        path = std::string(folder && *folder ? folder : "/tmp") + "/lanque-services-ca-" +
               std::to_string(::getpid()) + ".pem";
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << made->CaPem();
    file.close();
    if (!file) {
        error = "cannot write the CA certificate to " + path;
        return false;
    }
    tls = std::move(made);
    caFile = path;
    return true;
}

ServiceSet::ServiceSet() : m_impl(std::make_unique<Impl>()) {}

ServiceSet::~ServiceSet() {
    Stop();
}

bool ServiceSet::Start(const ServiceConfig& config, std::string& error) {
    Stop();
    m_impl->config = config;
    if (config.tls && !m_impl->StartTls(error))
        return false;
    const auto portOf = [&config](Service service) {
        const auto found = config.ports.find(service);
        return found == config.ports.end() ? 0 : found->second;
    };
    const auto faultsOf = [&config](Service service) {
        const auto found = config.faults.find(service);
        return found == config.faults.end() ? FaultPlan{} : found->second;
    };
    // Bind everything first, so the routes know every port before the first request.
    for (Service service : kAllServices) {
        if (service == Service::Proxy)
            continue;
        const FaultPlan plan = faultsOf(service);
        auto s = std::make_unique<HttpService>(plan, m_impl->tls.get());
        httplib::Server& server = *s->server;
        server.new_task_queue = [] { return new httplib::ThreadPool(kServiceThreads); };
        server.set_payload_max_length(kMaxBodyBytes);
        server.set_keep_alive_timeout(kKeepAliveSeconds);
        server.set_keep_alive_max_count(kRequestsPerConnection);
        server.set_pre_routing_handler(HideBodyTypes);
        // httplib's default also sets SO_REUSEPORT, which would let a second instance share the port.
        server.set_socket_options([](socket_t sock) {
            const int yes = 1;
            setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        });
        const int port = portOf(service);
        const bool relayed = plan.roundTripMs > 0;
        s->listenPort = port == 0 || relayed ? server.bind_to_any_port("127.0.0.1")
                                             : (server.bind_to_port("127.0.0.1", port) ? port : -1);
        s->port = s->listenPort;
        if (s->listenPort > 0 && relayed) {
            s->relay = std::make_unique<RoundTripRelay>(plan.roundTripMs, s->listenPort);
            s->port = s->relay->Start(port, error) ? s->relay->Port() : -1;
        }
        if (s->port <= 0) {
            error = std::string(ServiceName(service)) +
                    " service: cannot listen on 127.0.0.1:" + std::to_string(port);
            Stop();
            return false;
        }
        m_impl->http[service] = std::move(s);
    }
    ProxyOptions options;
    options.orders = config.orders;
    options.toleranceSeconds = config.toleranceSeconds;
    options.faults = faultsOf(Service::Proxy);
    m_impl->proxy = std::make_unique<ForwardProxy>(options);
    const bool proxyRelayed = options.faults.roundTripMs > 0;
    if (!m_impl->proxy->Start(proxyRelayed ? 0 : portOf(Service::Proxy), error)) {
        Stop();
        return false;
    }
    if (proxyRelayed) {
        m_impl->proxyRelay =
            std::make_unique<RoundTripRelay>(options.faults.roundTripMs, m_impl->proxy->Port());
        if (!m_impl->proxyRelay->Start(portOf(Service::Proxy), error)) {
            Stop();
            return false;
        }
    }
    for (auto& [service, s] : m_impl->http) {
        m_impl->AddRoutes(service, *s);
        HttpService* raw = s.get();
        s->thread = std::thread([raw] {
            raw->server->listen_after_bind();
            raw->listenEnded = true;
        });
    }
    for (auto& [service, s] : m_impl->http) {
        WaitUntilListening(*s);
    }
    return true;
}

void ServiceSet::Stop() {
    for (auto& [service, s] : m_impl->http) {
        // Stalled and trickling replies end now instead of holding the server's threads.
        s->faults.Cancel();
        // httplib's stop() can miss a listening thread that is just entering accept(); a connection to the
        // port wakes it, and it then sees the server stopped.
        while (s->thread.joinable() && !s->listenEnded.load()) {
            s->server->stop();
            PokePort(s->listenPort);
            std::this_thread::yield();
        }
        if (s->thread.joinable())
            s->thread.join();
        if (s->relay)
            s->relay->Stop();
    }
    m_impl->http.clear();
    if (m_impl->proxyRelay) {
        m_impl->proxyRelay->Stop();
        m_impl->proxyRelay.reset();
    }
    if (!m_impl->caFile.empty() && m_impl->config.caFile.empty())
        std::remove(m_impl->caFile.c_str());
    m_impl->caFile.clear();
    m_impl->tls.reset();
    if (m_impl->proxy) {
        m_impl->proxy->Stop();
        m_impl->proxy.reset();
    }
}

uint64_t ServiceSet::Served(Service service) const {
    const auto found = m_impl->http.find(service);
    return found == m_impl->http.end() ? 0 : found->second->faults.Served();
}

int ServiceSet::Port(Service service) const {
    if (service == Service::Proxy) {
        if (m_impl->proxyRelay)
            return m_impl->proxyRelay->Port();
        return m_impl->proxy ? m_impl->proxy->Port() : 0;
    }
    const auto found = m_impl->http.find(service);
    return found == m_impl->http.end() ? 0 : found->second->port;
}

std::string ServiceSet::Base(Service service) const {
    const std::string address = "127.0.0.1:" + std::to_string(Port(service));
    return service == Service::Proxy ? address : m_impl->Scheme() + address;
}

std::vector<std::string> ServiceSet::EnvironmentLines() const {
    const std::string notice = Base(Service::Notice);
    std::vector<std::string> lines = {
        "LANQUE_REWRITE_URL=" + Base(Service::Rewrite),
        "LANQUE_TRANSLATE_URL=" + Base(Service::Translate),
        "LANQUE_SEARCH_URL=" + Base(Service::Search),
        "LANQUE_ARTICLE_URL=" + Base(Service::Article),
        "LANQUE_PROXY=" + Base(Service::Proxy),
        "LANQUE_NOTICE_URL=" + notice + "/notice",
        "LANQUE_SITE_URL=" + notice + "/",
        "LANQUE_HOME_URL=" + notice + "/home",
        "LANQUE_API_DOCS_URL=" + notice + "/api",
    };
    if (!m_impl->caFile.empty())
        lines.push_back("LANQUE_CA_FILE=" + m_impl->caFile);
    return lines;
}

std::string ServiceSet::CaFile() const {
    return m_impl->caFile;
}

uint64_t ServiceSet::Connections(Service service) const {
    if (service == Service::Proxy)
        return m_impl->proxyRelay ? m_impl->proxyRelay->Connections() : 0;
    const auto found = m_impl->http.find(service);
    return found != m_impl->http.end() && found->second->relay ? found->second->relay->Connections() : 0;
}

std::vector<std::string> ServiceSet::Describe() const {
    const auto faultNote = [this](Service service) {
        const auto found = m_impl->config.faults.find(service);
        return found != m_impl->config.faults.end() && found->second.Active() ? std::string("  (faults on)")
                                                                              : std::string();
    };
    return {
        "rewriting service    " + Base(Service::Rewrite) + "/api.php" + faultNote(Service::Rewrite),
        "translation service  " + Base(Service::Translate) + "/translate_a/single" +
            faultNote(Service::Translate),
        "search engine        " + Base(Service::Search) + "/s?wd=..." + faultNote(Service::Search),
        "article platform     " + Base(Service::Article) + "/s?id=..." + faultNote(Service::Article),
        "forwarding proxy     " + Base(Service::Proxy) + faultNote(Service::Proxy),
        "notice service       " + Base(Service::Notice) +
            "/notice  (site /, home /home, API docs /api, article sites of other shapes /news/ /blog/ "
            "/plain/ /list/ /repost/)" +
            faultNote(Service::Notice),
    };
}

}  // namespace lanque::services
