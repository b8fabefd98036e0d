// The services over TLS with their throw-away CA, and the round-trip fault, against the program's own
// request core: which CA a request trusts, and how many connections kept and unkept requests open.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "http/connections.h"
#include "http/proxy_signature.h"
#include "http/request.h"
#include "services/service_set.h"
#include "support/test_support.h"

namespace lanque {
namespace {

using services::Service;

class TlsServices : public ::testing::Test {
protected:
    void StartWith(services::FaultPlan searchFaults, services::FaultPlan proxyFaults = {}) {
        services::ServiceConfig config;
        config.tls = true;
        config.faults[Service::Search] = searchFaults;
        config.faults[Service::Proxy] = proxyFaults;
        std::string error;
        ASSERT_TRUE(m_services.Start(config, error)) << error;
        ASSERT_TRUE(TrustExtraCaFile(m_services.CaFile(), error)) << error;
    }
    void TearDown() override {
        std::string error;
        TrustExtraCaFile("", error);
        m_services.Stop();
    }
    HttpRequest SearchPage(const std::string& keyword) const {
        HttpRequest request;
        request.url = m_services.Base(Service::Search) + "/s?wd=" + keyword;
        request.timeouts = PhaseTimeouts(std::chrono::seconds(5));
        return request;
    }

    services::ServiceSet m_services;
};

TEST_F(TlsServices, HttpsAddressesAreTrustedWithTheirCaFileOnly) {
    StartWith({});
    const std::vector<std::string> lines = m_services.EnvironmentLines();
    EXPECT_EQ(m_services.Base(Service::Search).rfind("https://127.0.0.1:", 0), 0u);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "LANQUE_CA_FILE=" + m_services.CaFile()), lines.end());

    HttpReply trusted = SendRequest(SearchPage("tls"));
    EXPECT_TRUE(trusted.ok());
    EXPECT_EQ(trusted.status, 200);
    EXPECT_NE(trusted.body.find("https://127.0.0.1:"), std::string::npos);  // its links are https too

    std::string error;
    ASSERT_TRUE(TrustExtraCaFile("", error));
    EXPECT_EQ(SendRequest(SearchPage("refused")).error, RequestError::NotSent);
    test::TempDir folder;
    EXPECT_FALSE(TrustExtraCaFile(folder.str() + "/no-such-ca.pem", error));
}

TEST_F(TlsServices, RoundTripFaultCountsNewConnectionsAgainstKeptOnes) {
    services::FaultPlan faraway;
    faraway.roundTripMs = 20;
    StartWith(faraway);
    HttpRequest unkept = SearchPage("unkept");
    unkept.headers = {"Connection: close"};
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(SendRequest(unkept).ok());
    EXPECT_EQ(m_services.Connections(Service::Search), 3u);

    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(SendRequest(SearchPage("kept")).ok());
    EXPECT_EQ(m_services.Connections(Service::Search), 4u);
}

TEST_F(TlsServices, HttpsThroughTheForwardingProxyIsTunnelledWithTheSignatureOnTheConnect) {
    services::FaultPlan faraway;
    faraway.roundTripMs = 10;
    StartWith({}, faraway);
    const auto [order, secret] = *services::DefaultProxyOrders().begin();
    for (const bool signedConnect : {true, false}) {
        HttpRequest request = SearchPage("proxied");
        request.proxy = m_services.Base(Service::Proxy);
        if (signedConnect) {
            Text proxyAddress;
            request.headers = {ProxySignature(order, secret, proxyAddress, request.proxy)};
        }
        HttpReply reply = SendRequest(request);
        EXPECT_EQ(reply.ok(), signedConnect);
        EXPECT_EQ(reply.status, signedConnect ? 200 : 0);  // a refused CONNECT's reply is not the page's
    }
    // The signed tunnel served its own request only: the unsigned one met the proxy on a CONNECT of its own.
    EXPECT_EQ(m_services.Connections(Service::Proxy), 2u);
}

}  // namespace
}  // namespace lanque
