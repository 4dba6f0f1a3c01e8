/*
 * Builds a three-namespace test network with the ip tool and runs a thread that shapes traffic
 * across it. The constructor clears namespaces left by dead runs, then setUp creates client,
 * forwarder and server namespaces joined by two veth pairs, addresses the outer ends, turns
 * offloads off from inside each namespace and starts the thread, which enters the forwarder
 * namespace and reports back through a promise. forward reads frames from raw packet sockets on f0
 * and f1 and queues each in a Direction that stamps a due time from the profile's rate and half
 * its round trip, sending it out the other side once due. Callers move threads with enterClient,
 * enterServer and leave; the destructor signals the eventfd, joins the thread and deletes the
 * namespaces.
 */
#include "networklink.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/ethtool.h>
#include <linux/if_packet.h>
#include <linux/sockios.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <deque>
#include <future>
#include <vector>

namespace paper::bench {

namespace {

// Where ip netns keeps its named namespace files; setUp opens them here and both cleanups look
// here for what to delete.
const QString kNamespaceFolder = QStringLiteral("/var/run/netns");
// Every namespace name is this, the owning pid, a dash and a role letter, e.g. paperbench-4242-c;
// removeLeftovers reads the pid back as the second dash-separated field.
const QString kPrefix = QStringLiteral("paperbench-");

// The forwarder never runs longer than this, whatever happens to the benchmark.
constexpr qint64 kLongestRunNs = qint64(4) * 3600 * 1000000000;
// Frames waiting on one direction of the link, as a network device's queue holds them.
constexpr std::size_t kQueueFrames = 1000;
// Frames taken from one socket before the queues are looked at again.
constexpr int kBurst = 64;

// Monotonic nanoseconds, used for every due time and for wireFree, so changes to the wall clock
// cannot reorder or stall frames.
qint64 nowNs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Looks in the usual system folders explicitly, so ip is found even when PATH lacks them;
// otherwise the bare name is handed to QProcess.
QString ipProgram() {
    const QString found = QStandardPaths::findExecutable(
        QStringLiteral("ip"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                               QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
    return found.isEmpty() ? QStringLiteral("ip") : found;
}

// Output and errors are merged so the failure text holds whatever ip printed; a 30 s timeout, a
// crash or a non-zero exit all count as failure, and with a null error the failure is only
// returned.
bool runIp(const QStringList& args, QString* error) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(ipProgram(), args);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("ip %1: %2")
                         .arg(args.join(QLatin1Char(' ')),
                              QString::fromLocal8Bit(process.readAll()) + process.errorString());
        return false;
    }
    return true;
}

// Removes the namespaces of earlier runs whose process is gone (a run that was killed).
void removeLeftovers() {
    const QDir folder(kNamespaceFolder);
    for (const QString& name : folder.entryList({kPrefix + QLatin1Char('*')}, QDir::Files)) {
        bool ok = false;
        const qint64 pid = name.section(QLatin1Char('-'), 1, 1).toLongLong(&ok);
        if (!ok || pid <= 0) continue;
        // Signal 0 only tests the pid: success, or any error other than ESRCH such as EPERM, means
        // the process may still exist, so only namespaces of a pid that surely no longer exists
        // are deleted.
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
        runIp({QStringLiteral("netns"), QStringLiteral("delete"), name}, nullptr);
    }
}

// Checksums, segmentation and receive offloads off: every frame then crosses the forwarder
// as it goes on a wire, complete and no larger than the MTU.
void plainFrames(const char* interface) {
    // Any socket serves as the handle; SIOCETHTOOL acts on the device named in the request, as
    // seen in the calling thread's namespace.
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) return;
    for (const quint32 command :
         {quint32(ETHTOOL_STXCSUM), quint32(ETHTOOL_SSG), quint32(ETHTOOL_STSO),
          quint32(ETHTOOL_SGSO), quint32(ETHTOOL_SGRO)}) {
        // data 0 with a set command turns that feature off.
        ethtool_value value{};
        value.cmd = command;
        value.data = 0;
        ifreq request{};
        // Copying at most IFNAMSIZ - 1 bytes leaves the zeroed last byte as the terminator.
        std::strncpy(request.ifr_name, interface, IFNAMSIZ - 1);
        request.ifr_data = reinterpret_cast<char*>(&value);
        ::ioctl(s, SIOCETHTOOL, &request);  // a setting a device lacks is simply left
    }
    ::close(s);
}

// Opens a non-blocking raw socket that sees every protocol on one interface, or returns -1 when
// the interface is unknown or any step fails.
int packetSocket(const char* interface) {
    const int s = ::socket(AF_PACKET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, htons(ETH_P_ALL));
    if (s < 0) return -1;
    sockaddr_ll address{};
    address.sll_family = AF_PACKET;
    address.sll_protocol = htons(ETH_P_ALL);
    // if_nametoindex gives 0 for an unknown name; that is tested before bind so the socket is
    // never bound to every interface.
    address.sll_ifindex = int(if_nametoindex(interface));
    const int on = 1;
    // 8 MiB of buffer lets bursts wait in the kernel while the thread sleeps in ppoll; the kernel
    // may cap the size, and failures of these two calls are ignored.
    const int buffer = 8 << 20;
    ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    ::setsockopt(s, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    // Frames this socket sends itself are not read back.
    if (address.sll_ifindex == 0 ||
        ::setsockopt(s, SOL_PACKET, PACKET_IGNORE_OUTGOING, &on, sizeof on) != 0 ||
        ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}

// One direction of the link: frames leave the wire one after another at the link's rate and
// arrive a fixed delay later.
struct Direction {
    // from is the packet socket frames arrive on, to the one they leave by on the far side;
    // forward owns and closes both.
    int from = -1;
    int to = -1;
    struct Frame {
        qint64 due;
        std::vector<char> bytes;
    };
    std::deque<Frame> queue;
    // When the simulated wire finishes the last frame queued; each new frame starts after it, so a
    // direction sends one frame at a time.
    qint64 wireFree = 0;

    // At 20 Mbit/s nsPerByte is 400, so a 1514-byte frame taken on an idle wire at time t holds it
    // until t + 605,600 ns and, with the vpn profile's 7.5 ms one way, is due 7.5 ms after that; a
    // frame taken right behind it starts only then.
    void take(const char* data, std::size_t size, double nsPerByte, qint64 delayNs) {
        if (queue.size() >= kQueueFrames) return;  // a full queue drops, as a device's does
        const qint64 now = nowNs();
        // Taking the max with now stops an idle wire from banking time, so a frame never leaves
        // before it arrived.
        wireFree = std::max(wireFree, now) + qint64(double(size) * nsPerByte);
        queue.push_back({wireFree + delayNs, std::vector<char>(data, data + size)});
    }
    // Due times never decrease along a queue because wireFree only grows, so stopping at the first
    // frame not yet due is enough.
    void deliver(qint64 now) {
        while (!queue.empty() && queue.front().due <= now) {
            const Frame& f = queue.front();
            ::send(to, f.bytes.data(), f.bytes.size(), MSG_DONTWAIT);
            queue.pop_front();
        }
    }
};

}  // namespace

// Leaves profile untouched for an unknown name.
bool linkProfile(const QString& name, LinkProfile* profile) {
    if (name == QLatin1String("lan"))
        *profile = {QStringLiteral("office LAN, 1 Gbit/s, 0.25 ms"), 1e9, 0.25};
    else if (name == QLatin1String("wifi"))
        *profile = {QStringLiteral("Wi-Fi, 50 Mbit/s, 3 ms"), 50e6, 3};
    else if (name == QLatin1String("vpn"))
        *profile = {QStringLiteral("branch office over VPN, 20 Mbit/s, 15 ms"), 20e6, 15};
    else
        return false;
    return true;
}

// The pid in the prefix keeps names apart between runs and lets removeLeftovers tell whose they
// are; without a descriptor for the starting namespace the object is never ready, since nothing
// could return to it.
ShapedLink::ShapedLink(const LinkProfile& profile) : m_profile(profile) {
    m_prefix = kPrefix + QString::number(QCoreApplication::applicationPid()) + QLatin1Char('-');
    m_original = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    removeLeftovers();
    m_ready = m_original >= 0 && setUp();
}

// The eventfd wakes the forwarder at once; if that write fails the flag is cleared instead, which
// the loop sees within ppoll's 100 ms cap. The join comes before m_stop is closed because the
// thread polls it.
ShapedLink::~ShapedLink() {
    if (m_thread.joinable()) {
        const quint64 one = 1;
        if (::write(m_stop, &one, sizeof one) < 0) m_forwarding = false;
        m_thread.join();
    }
    // Returns the calling thread to where it began, in case it was left in the client or server
    // namespace.
    if (m_original >= 0) {
        ::setns(m_original, CLONE_NEWNET);
        ::close(m_original);
    }
    for (const int fd : {m_client, m_forwarder, m_server, m_stop})
        if (fd >= 0) ::close(fd);
    // Deleting the namespaces takes their links with them.
    for (const char role : {'c', 'f', 's'})
        if (QFile::exists(kNamespaceFolder + QLatin1Char('/') + namespaceName(role)))
            runIp({QStringLiteral("netns"), QStringLiteral("delete"), namespaceName(role)},
                  nullptr);
}

// role is 'c' for the client, 'f' for the forwarder and 's' for the server.
QString ShapedLink::namespaceName(char role) const { return m_prefix + QLatin1Char(role); }

bool ShapedLink::ip(const QStringList& args) { return runIp(args, &m_error); }

// Both veth pairs are made in the forwarder namespace and c0 and s0 moved out, so the namespaces
// must exist first; the first failing ip call stops setup with its output in m_error. Client and
// server share one /24, so the forwarder only carries frames and routes nothing.
bool ShapedLink::setUp() {
    const QString c = namespaceName('c'), f = namespaceName('f'), s = namespaceName('s');
    const QString n = QStringLiteral("-n");
    // addrgenmode none keeps the kernel from giving the device an automatic IPv6 link-local
    // address.
    const auto up = [&](const QString& ns, const QString& device) {
        return ip({n, ns, QStringLiteral("link"), QStringLiteral("set"), device,
                   QStringLiteral("addrgenmode"), QStringLiteral("none")}) &&
               ip({n, ns, QStringLiteral("link"), QStringLiteral("set"), device,
                   QStringLiteral("up")});
    };
    const QString prefixLength = QStringLiteral("/24");
    if (!ip({QStringLiteral("netns"), QStringLiteral("add"), c}) ||
        !ip({QStringLiteral("netns"), QStringLiteral("add"), f}) ||
        !ip({QStringLiteral("netns"), QStringLiteral("add"), s}) ||
        !ip({n, f, QStringLiteral("link"), QStringLiteral("add"), QStringLiteral("f0"),
             QStringLiteral("type"), QStringLiteral("veth"), QStringLiteral("peer"),
             QStringLiteral("name"), QStringLiteral("c0"), QStringLiteral("netns"), c}) ||
        !ip({n, f, QStringLiteral("link"), QStringLiteral("add"), QStringLiteral("f1"),
             QStringLiteral("type"), QStringLiteral("veth"), QStringLiteral("peer"),
             QStringLiteral("name"), QStringLiteral("s0"), QStringLiteral("netns"), s}) ||
        !ip({n, c, QStringLiteral("address"), QStringLiteral("add"),
             QLatin1String(kClientAddress) + prefixLength, QStringLiteral("dev"),
             QStringLiteral("c0")}) ||
        !ip({n, s, QStringLiteral("address"), QStringLiteral("add"),
             QLatin1String(kServerAddress) + prefixLength, QStringLiteral("dev"),
             QStringLiteral("s0")}) ||
        !up(c, QStringLiteral("c0")) || !up(f, QStringLiteral("f0")) ||
        !up(f, QStringLiteral("f1")) || !up(s, QStringLiteral("s0")) ||
        !ip({n, c, QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"),
             QStringLiteral("up")}) ||
        !ip({n, s, QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"),
             QStringLiteral("up")}))
        return false;
    // Descriptors of the namespace files are what enterClient, enterServer and the forwarder
    // thread pass to setns.
    const auto openNamespace = [&](const QString& name) {
        return ::open(QFile::encodeName(kNamespaceFolder + QLatin1Char('/') + name).constData(),
                      O_RDONLY | O_CLOEXEC);
    };
    m_client = openNamespace(c);
    m_forwarder = openNamespace(f);
    m_server = openNamespace(s);
    // The destructor writes to this and the forwarder's ppoll wakes on it.
    m_stop = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_client < 0 || m_forwarder < 0 || m_server < 0 || m_stop < 0) {
        m_error = QStringLiteral("cannot open the namespaces: %1")
                      .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // Offloads are set from inside each namespace, where the devices are.
    const std::pair<int, const char*> devices[] = {
        {m_client, "c0"}, {m_forwarder, "f0"}, {m_forwarder, "f1"}, {m_server, "s0"}};
    // setns moves only this thread; leave() brings it back afterwards, on failure as well.
    for (const auto& [ns, device] : devices) {
        if (::setns(ns, CLONE_NEWNET) != 0) {
            m_error = QStringLiteral("setns failed");
            leave();
            return false;
        }
        plainFrames(device);
    }
    leave();

    // setUp blocks on the future until the thread has entered the forwarder namespace, so ready()
    // says whether forwarding began; each path in the thread sets the promise exactly once, and
    // the local promise lives until get() returns.
    std::promise<bool> started;
    std::future<bool> startedResult = started.get_future();
    m_thread = std::thread([this, &started] {
        if (::setns(m_forwarder, CLONE_NEWNET) != 0) {
            started.set_value(false);
            return;
        }
        // Set before the promise so the flag is already true when setUp returns.
        m_forwarding = true;
        started.set_value(true);
        forward();
    });
    if (!startedResult.get()) {
        m_error = QStringLiteral("the forwarder cannot enter its namespace");
        return false;
    }
    return true;
}

// Runs on the forwarder thread until the eventfd is written, the flag drops, ppoll fails or four
// hours pass.
void ShapedLink::forward() {
    const int toServerIn = packetSocket("f0");  // frames from the client
    const int toClientIn = packetSocket("f1");  // frames from the server
    if (toServerIn < 0 || toClientIn < 0) {
        if (toServerIn >= 0) ::close(toServerIn);
        if (toClientIn >= 0) ::close(toClientIn);
        m_forwarding = false;
        return;
    }
    // up carries the client's frames read on f0 out through f1 to the server; down carries the
    // reverse.
    Direction up{toServerIn, toClientIn, {}, 0};
    Direction down{toClientIn, toServerIn, {}, 0};
    // At 1 Gbit/s nsPerByte is 8 and at 50 Mbit/s it is 160; the delay is half the round trip,
    // e.g. 1.5 ms or 1,500,000 ns for wifi.
    const double nsPerByte = 8e9 / m_profile.bitsPerSecond;
    const qint64 delayNs = qint64(m_profile.roundTripMs * 1e6 / 2);
    // One buffer is reused for every recv, since take copies the bytes into the queue.
    std::vector<char> buffer(1 << 16);
    const qint64 end = nowNs() + kLongestRunNs;
    while (m_forwarding) {
        const qint64 now = nowNs();
        if (now >= end) break;
        // Sleeps until the earliest due frame or at most 100 ms, so frames leave on time and the
        // flag is checked regularly.
        qint64 next = now + 100000000;
        for (const Direction* d : {&up, &down})
            if (!d->queue.empty()) next = std::min(next, d->queue.front().due);
        const qint64 wait = std::max<qint64>(0, next - now);
        timespec timeout{time_t(wait / 1000000000), long(wait % 1000000000)};
        pollfd fds[3] = {{toServerIn, POLLIN, 0}, {toClientIn, POLLIN, 0}, {m_stop, POLLIN, 0}};
        // EINTR is only an early wake; any other ppoll error ends forwarding.
        if (::ppoll(fds, 3, &timeout, nullptr) < 0 && errno != EINTR) break;
        if (fds[2].revents & POLLIN) break;
        for (Direction* d : {&up, &down}) {
            // At most kBurst frames from each socket per pass, so one busy direction cannot hold
            // back the other's deliveries for long.
            for (int i = 0; i < kBurst; ++i) {
                const ssize_t n = ::recv(d->from, buffer.data(), buffer.size(), MSG_DONTWAIT);
                if (n <= 0) break;
                d->take(buffer.data(), std::size_t(n), nsPerByte, delayNs);
            }
        }
        // The clock is read again after the reads so frames that fell due meanwhile go out on this
        // pass.
        const qint64 after = nowNs();
        up.deliver(after);
        down.deliver(after);
    }
    ::close(toServerIn);
    ::close(toClientIn);
    m_forwarding = false;
}

// Fails without touching the thread when setUp did not finish, as the descriptors may not be open.
bool ShapedLink::enterClient() { return m_ready && ::setns(m_client, CLONE_NEWNET) == 0; }

bool ShapedLink::enterServer() { return m_ready && ::setns(m_server, CLONE_NEWNET) == 0; }

bool ShapedLink::leave() { return m_original >= 0 && ::setns(m_original, CLONE_NEWNET) == 0; }

// /proc/thread-self/net/dev lists the devices of the calling thread's namespace, so c0 appears
// only when called from the client namespace; -1 when the file cannot be read or has no c0 line.
qint64 ShapedLink::clientBytesReceived() {
    QFile file(QStringLiteral("/proc/thread-self/net/dev"));
    if (!file.open(QIODevice::ReadOnly)) return -1;
    // "  c0: rx_bytes rx_packets ..."
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (!trimmed.startsWith("c0:")) continue;
        // simplified collapses the padding so the first field after "c0:" is the received bytes:
        // "c0:  123456  789 ..." gives 123456.
        return trimmed.mid(3).simplified().split(' ').value(0).toLongLong();
    }
    return -1;
}

}  // namespace paper::bench
