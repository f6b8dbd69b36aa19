#include "platform/network/LoopbackOnly.h"

#include <QNetworkProxy>
#include <QUrl>
#include <gtest/gtest.h>

using namespace varelta;

TEST(LoopbackOnly, OnlyLoopbackRequestsGoStraightToTheirHost) {
    LoopbackOnly::apply();
    // Answered from the proxy settings alone: nothing is sent anywhere.
    const auto direct = QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(QUrl("http://127.0.0.1:8080/x")));
    // first() needs a non-empty list, so an empty one ends the test here.
    ASSERT_FALSE(direct.isEmpty());
    EXPECT_EQ(direct.first().type(), QNetworkProxy::NoProxy);
    for (const char* outside : {"https://files.orbekin.com/uc?export=download&id=S-1-1", "http://192.0.2.1/"}) {
        const auto proxies = QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(QUrl(outside)));
        ASSERT_FALSE(proxies.isEmpty()) << outside;
        EXPECT_EQ(proxies.first().type(), QNetworkProxy::HttpProxy) << outside;
        EXPECT_EQ(proxies.first().hostName(), "127.0.0.1") << outside;
    }
}
