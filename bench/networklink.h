#pragma once

#include <QString>
#include <atomic>
#include <memory>
#include <thread>

namespace paper::bench {

// How a link between a desktop and the register's server is shaped.
struct LinkProfile {
    QString name;
    double bitsPerSecond = 0;  // in each direction
    double roundTripMs = 0;    // half of it added in each direction
};

// The profiles by name (lan, wifi, vpn); false when the name is not one of them.
bool linkProfile(const QString& name, LinkProfile* profile);

// A shaped link between two network namespaces of this process's own making, one for the
// client (the benchmark) and one for the server, with a third between them in which a forwarding
// thread carries every frame from one veth pair to the other through raw packet sockets, delayed
// and paced to the profile (the kernel here has no netem). Addresses are from the range kept for
// benchmarking networks, and exist only inside these namespaces. Needs root. The namespaces,
// their links and the thread go when the object goes; namespaces that a killed run left behind
// are removed when the next one starts.
class ShapedLink {
public:
    static constexpr const char* kClientAddress = "198.18.0.1";
    static constexpr const char* kServerAddress = "198.18.0.2";

    explicit ShapedLink(const LinkProfile& profile);
    ~ShapedLink();
    ShapedLink(const ShapedLink&) = delete;
    ShapedLink& operator=(const ShapedLink&) = delete;

    // False, with the reason in error(), when the namespaces or the forwarder could not be made.
    bool ready() const { return m_ready; }
    QString error() const { return m_error; }

    // Moves the calling thread (and so the processes and sockets it makes) into the client's or
    // the server's namespace, or back to where it was.
    bool enterClient();
    bool enterServer();
    bool leave();

    // Bytes the client's interface has received so far (frames as they crossed the link), read
    // in the calling thread's namespace: in the client's namespace, by any process there.
    static qint64 clientBytesReceived();

private:
    bool setUp();
    bool ip(const QStringList& args);
    QString namespaceName(char role) const;
    void forward();

    LinkProfile m_profile;
    bool m_ready = false;
    QString m_error;
    QString m_prefix;
    int m_original = -1;  // the namespace the process started in
    int m_client = -1, m_forwarder = -1, m_server = -1;
    int m_stop = -1;  // an eventfd that tells the forwarder to end
    std::atomic<bool> m_forwarding{false};
    std::thread m_thread;
};

}  // namespace paper::bench
