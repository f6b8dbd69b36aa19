#pragma once

class QNetworkAccessManager;

namespace varelta {

// The network access manager of the calling thread, made at its first use and kept for the
// thread's life. Downloads, size probes and reachability probes one after another share its open
// connections and its own network thread, instead of each making a connection and a manager anew.
QNetworkAccessManager* sharedNetworkAccess();

} // namespace varelta
