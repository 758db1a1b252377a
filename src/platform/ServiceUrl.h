#pragma once

class QUrl;

// The one rule for addresses of services the user configures: https anywhere,
// plain http only to this machine, and never credentials inside the address.
namespace serviceurl
{

// localhost or a loopback IP address.
bool isLoopback(const QUrl& url);
// A valid http(s) address with a host that the rule above allows.
bool isAllowed(const QUrl& url);

} // namespace serviceurl
