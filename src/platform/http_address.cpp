#include "platform/http_address.hpp"

#include <QStringList>
#include <QUrl>

namespace velmora::platform {

namespace {

// Dotted-quad form only: QUrl has already rewritten the short forms (127.1) into it.
bool is_loopback_ipv4(const QString& host) {
    const QStringList parts = host.split(QLatin1Char('.'));
    if (parts.size() != 4 || parts.front() != QLatin1String("127")) {
        return false;
    }
    for (const QString& part : parts) {
        bool number = false;
        const int value = part.toInt(&number);
        if (!number || value < 0 || value > 255) {
            return false;
        }
    }
    return true;
}

}  // namespace

HttpAddress::HttpAddress(std::string_view link) {
    const QString written =
        QString::fromUtf8(link.data(), static_cast<qsizetype>(link.size())).trimmed();
    // Tolerant, as a browser is: it escapes what may not stand in a URL instead of refusing.
    const QUrl url(written, QUrl::TolerantMode);
    if (written.isEmpty() || !url.isValid()) {
        throw AddressError("the link cannot be parsed as an address: " + std::string(link));
    }
    const QString scheme = url.scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        throw AddressError("the link is not an http or https address: " + std::string(link));
    }
    if (url.host().isEmpty()) {
        throw AddressError("the link names no host: " + std::string(link));
    }
    text_ = url.toEncoded(QUrl::RemoveFragment).toStdString();
    host_ = url.host(QUrl::FullyEncoded).toStdString();
    https_ = scheme == QLatin1String("https");
}

bool HttpAddress::may_serve_code() const {
    if (https_) {
        return true;
    }
    const QString host = QString::fromStdString(host_);
    return host == QLatin1String("localhost") || host == QLatin1String("::1") ||
           is_loopback_ipv4(host);
}

}  // namespace velmora::platform
