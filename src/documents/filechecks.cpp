#include "documents/filechecks.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QTimer>
#include <condition_variable>
#include <mutex>
#include <thread>

#ifdef Q_OS_LINUX
#include <pthread.h>
#include <sched.h>
#endif

namespace paper {

void StoredPaths::add(qint64 fileid, QByteArrayView path) {
    entries.push_back({fileid, quint32(bytes.size()), quint32(path.size())});
    bytes.append(path);
}

QString StoredPaths::path(size_t i) const {
    const Entry& e = entries[i];
    return QString::fromUtf8(bytes.constData() + e.offset, qsizetype(e.length));
}

namespace {

FileChecks::Checker& checkerInUse() {
    static FileChecks::Checker checker;
    return checker;
}

qint64 nowMs() { return QDeadlineTimer::current().deadline(); }

// Threads left behind in a check that did not return; past this many no more are started.
constexpr int kMostLeftBehind = 8;

}  // namespace

struct FileChecks::Shared {
    struct Answer {
        size_t pathHash;
        qint64 at;
        bool exists;
    };

    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    FileChecks* owner = nullptr;
    Checker checker;
    int keepFor = 0;

    // The check asked for; the worker takes it.
    bool hasJob = false;
    quint64 generation = 0;
    std::shared_ptr<const StoredPaths> documents;
    PathMap paths;
    size_t startAt = 0;
    QStringList silent;

    // The check under way: where, and since when (0: none).
    size_t position = 0;
    QString checking;
    qint64 since = 0;

    QHash<qint64, Answer> answers;
};

namespace {

bool underAny(const QString& path, const QStringList& folders) {
    for (const QString& folder : folders)
        if (path == folder || path.startsWith(folder + QLatin1Char('/'))) return true;
    return false;
}

}  // namespace

struct FileChecks::Batch {
    // Hands what was found to the owner on its own thread, unless it has gone or left this
    // thread behind.
    static void post(Shared& s, quint64 generation, std::vector<qint64>& missing,
                     std::vector<qint64>& found, bool done) {
        std::lock_guard lock(s.mutex);
        if (s.owner)
            QMetaObject::invokeMethod(
                s.owner,
                [owner = s.owner, generation, m = std::move(missing), f = std::move(found), done] {
                    owner->take(generation, m, f, done);
                },
                Qt::QueuedConnection);
        missing.clear();
        found.clear();
    }

    static void run(std::shared_ptr<Shared> s) {
#if defined(Q_OS_LINUX) && defined(SCHED_IDLE)
        // Checks use what the window leaves of the processor, nothing more.
        sched_param idle{};
        pthread_setschedparam(pthread_self(), SCHED_IDLE, &idle);
#endif
        for (;;) {
            std::shared_ptr<const StoredPaths> documents;
            PathMap paths;
            quint64 generation = 0;
            QStringList silent;
            size_t from = 0;
            int keepFor = 0;
            {
                std::unique_lock lock(s->mutex);
                s->wake.wait(lock, [&] { return s->stop || s->hasJob; });
                if (s->stop) return;
                documents = s->documents;
                paths = s->paths;
                generation = s->generation;
                silent = s->silent;
                from = s->startAt;
                keepFor = s->keepFor;
                s->hasJob = false;
            }
            std::vector<qint64> missing, found;
            QElapsedTimer sincePost;
            sincePost.start();
            bool interrupted = false;
            for (size_t i = from; i < documents->entries.size(); ++i) {
                const StoredPaths::Entry& e = documents->entries[i];
                if (e.length == 0) continue;  // no path: nothing to look for
                const QByteArrayView raw(documents->bytes.constData() + e.offset,
                                         qsizetype(e.length));
                const size_t hash = qHash(raw);
                bool exists = false;
                bool known = false;
                {
                    std::lock_guard lock(s->mutex);
                    if (s->stop) return;
                    if (s->hasJob) {
                        interrupted = true;
                        break;
                    }
                    const auto it = s->answers.constFind(e.fileid);
                    if (it != s->answers.cend() && it->pathHash == hash &&
                        nowMs() - it->at < keepFor) {
                        exists = it->exists;
                        known = true;
                    }
                }
                if (!known) {
                    const QString local = paths.toLocal(QString::fromUtf8(raw));
                    if (underAny(local, silent)) continue;
                    {
                        std::lock_guard lock(s->mutex);
                        s->position = i;
                        s->checking = local;
                        s->since = nowMs();
                    }
                    exists = s->checker(local);
                    std::lock_guard lock(s->mutex);
                    s->since = 0;
                    if (s->stop) return;
                    s->answers.insert(e.fileid, {hash, nowMs(), exists});
                }
                (exists ? found : missing).push_back(e.fileid);
                if (sincePost.elapsed() >= 100) {
                    post(*s, generation, missing, found, false);
                    sincePost.restart();
                }
            }
            if (!interrupted) post(*s, generation, missing, found, true);
        }
    }
};

void FileChecks::setChecker(Checker checker) { checkerInUse() = std::move(checker); }

FileChecks::FileChecks(QObject* parent) : QObject(parent), m_watch(new QTimer(this)) {
    m_watch->setInterval(m_patience / 2);
    connect(m_watch, &QTimer::timeout, this, &FileChecks::watch);
    startWorker();
}

FileChecks::~FileChecks() {
    if (!m_shared) return;
    std::lock_guard lock(m_shared->mutex);
    m_shared->owner = nullptr;
    m_shared->stop = true;
    m_shared->wake.notify_all();
}

void FileChecks::setPatience(int ms) {
    m_patience = ms;
    m_watch->setInterval(std::max(ms / 2, 1));
}

void FileChecks::startWorker() {
    auto s = std::make_shared<Shared>();
    s->owner = this;
    s->checker = checkerInUse()
                     ? checkerInUse()
                     : Checker([](const QString& path) { return QFileInfo::exists(path); });
    if (m_shared) {
        // The answers so far and the folders left out go on with the new thread.
        std::lock_guard lock(m_shared->mutex);
        s->answers = std::move(m_shared->answers);
        s->silent = m_shared->silent;
    }
    m_shared = s;
    std::thread(&Batch::run, s).detach();
}

void FileChecks::check(StoredPaths documents, const PathMap& paths) {
    if (!m_shared) return;
    ++m_generation;
    m_checking = true;
    m_missingNow.clear();
    std::lock_guard lock(m_shared->mutex);
    m_shared->documents = std::make_shared<const StoredPaths>(std::move(documents));
    m_shared->paths = paths;
    m_shared->generation = m_generation;
    m_shared->startAt = 0;
    m_shared->keepFor = m_keepFor;
    m_shared->hasJob = true;
    m_shared->wake.notify_all();
    m_watch->start();
}

QStringList FileChecks::silentFolders() const {
    if (!m_shared) return {};
    std::lock_guard lock(m_shared->mutex);
    return m_shared->silent;
}

void FileChecks::watch() {
    if (!m_checking || !m_shared) {
        m_watch->stop();
        return;
    }
    QString stuck;
    size_t position = 0;
    {
        std::lock_guard lock(m_shared->mutex);
        if (m_shared->since == 0 || nowMs() - m_shared->since < m_patience) return;
        stuck = m_shared->checking;
        position = m_shared->position;
        // This thread is left to end whenever its check does.
        m_shared->owner = nullptr;
        m_shared->stop = true;
        const QString root = m_shared->paths.localRootOf(stuck);
        m_shared->silent << (root.isEmpty() ? QFileInfo(stuck).path() : root);
    }
    if (++m_leftBehind > kMostLeftBehind) {
        m_checking = false;
        m_watch->stop();
        m_shared.reset();
        emit changed();
        return;
    }
    const std::shared_ptr<Shared> old = m_shared;
    startWorker();
    std::lock_guard lock(m_shared->mutex);
    m_shared->documents = old->documents;
    m_shared->paths = old->paths;
    m_shared->generation = m_generation;
    m_shared->startAt = position + 1;
    m_shared->keepFor = m_keepFor;
    m_shared->hasJob = true;
    m_shared->wake.notify_all();
}

void FileChecks::take(quint64 generation, const std::vector<qint64>& missing,
                      const std::vector<qint64>& found, bool done) {
    if (generation != m_generation) return;
    for (qint64 id : found) m_missing.remove(id);
    for (qint64 id : missing) {
        m_missing.insert(id);
        m_missingNow.insert(id);
    }
    if (done) {
        // Documents that are gone since the last check lose their marks too.
        m_missing = std::move(m_missingNow);
        m_missingNow.clear();
        m_checking = false;
        m_watch->stop();
    }
    emit changed();
}

}  // namespace paper
