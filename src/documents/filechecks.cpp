#include "documents/filechecks.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <atomic>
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
    bytes.append(path.data(), size_t(path.size()));
}

QString StoredPaths::path(size_t i) const { return QString::fromUtf8(bytesOf(i)); }

namespace {

FileChecks::Checker& checkerInUse() {
    static FileChecks::Checker checker;
    return checker;
}

qint64 nowMs() { return QDeadlineTimer::current().deadline(); }

// Threads left behind in a check that did not return; past this many no more are started.
constexpr int kMostLeftBehind = 8;

bool underAny(const QString& path, const QStringList& folders) {
    for (const QString& folder : folders)
        if (path == folder || path.startsWith(folder + QLatin1Char('/'))) return true;
    return false;
}

}  // namespace

// What the window and one worker thread share. The worker runs at the lowest priority, so the
// window never waits for a lock that the worker might hold when it is put aside: the flags and
// the worker's place are atomic, and the mutex guards only the hand-over of a check, which the
// worker takes once per check.
struct FileChecks::Shared {
    std::atomic<bool> stop{false};
    std::atomic<bool> hasJob{false};
    // The entry being checked and since when (0: none).
    std::atomic<size_t> position{0};
    std::atomic<qint64> since{0};

    std::mutex mutex;
    std::condition_variable wake;
    quint64 generation = 0;
    std::shared_ptr<const StoredPaths> documents;
    PathMap paths;
    QStringList silent;
    size_t startAt = 0;
    int keepFor = 0;

    // Copied by the worker, followed only on the window's thread.
    QPointer<FileChecks> owner;
    Checker checker;
};

struct FileChecks::Batch {
    struct Answer {
        qint64 at;
        quint32 pathHash;
        bool exists;
    };

    // Hands what was found to the owner on the window's thread, if it is still there.
    static void post(const Shared& s, quint64 generation, std::vector<qint64>& missing,
                     std::vector<qint64>& found, bool done) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [owner = s.owner, generation, m = std::move(missing), f = std::move(found), done] {
                if (owner) owner->take(generation, m, f, done);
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
        // This thread's own answers, by document, and the folders they were looked for in.
        QHash<qint64, Answer> answers;
        PathMap answeredIn;
        for (;;) {
            std::shared_ptr<const StoredPaths> documents;
            PathMap paths;
            QStringList silent;
            quint64 generation = 0;
            size_t from = 0;
            int keepFor = 0;
            {
                std::unique_lock lock(s->mutex);
                s->wake.wait(lock, [&] { return s->stop || s->hasJob; });
                if (s->stop) return;
                s->hasJob = false;
                documents = std::move(s->documents);
                paths = std::move(s->paths);
                silent = s->silent;
                generation = s->generation;
                from = s->startAt;
                keepFor = s->keepFor;
            }
            // An answer is kept for a stored path; where that path is looked for has moved.
            if (paths != answeredIn) {
                answers.clear();
                answeredIn = paths;
            }
            std::vector<qint64> missing, found;
            QElapsedTimer sincePost;
            sincePost.start();
            bool interrupted = false;
            for (size_t i = from; i < documents->entries.size(); ++i) {
                if (s->stop) return;
                if (s->hasJob) {
                    interrupted = true;
                    break;
                }
                const StoredPaths::Entry& e = documents->entries[i];
                if (e.length == 0) continue;  // no path: nothing to look for
                const QByteArrayView raw = documents->bytesOf(i);
                const quint32 hash = quint32(qHash(raw));
                bool exists = false;
                const auto known = answers.constFind(e.fileid);
                if (known != answers.cend() && known->pathHash == hash &&
                    nowMs() - known->at < keepFor) {
                    exists = known->exists;
                } else {
                    const QString local = paths.toLocal(QString::fromUtf8(raw));
                    if (underAny(local, silent)) continue;
                    s->position = i;
                    s->since = nowMs();
                    exists = s->checker(local);
                    s->since = 0;
                    if (s->stop) return;
                    answers.insert(e.fileid, {nowMs(), hash, exists});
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
}

FileChecks::~FileChecks() {
    if (!m_shared) return;
    m_shared->stop = true;
    std::lock_guard lock(m_shared->mutex);
    m_shared->wake.notify_all();
}

void FileChecks::setPatience(int ms) {
    m_patience = ms;
    m_watch->setInterval(std::max(ms / 2, 1));
}

void FileChecks::startWorker(size_t from) {
    auto s = std::make_shared<Shared>();
    s->owner = this;
    s->checker = checkerInUse()
                     ? checkerInUse()
                     : Checker([](const QString& path) { return QFileInfo::exists(path); });
    s->generation = m_generation;
    s->documents = m_documents;
    s->paths = m_paths;
    s->silent = m_silent;
    s->startAt = from;
    s->keepFor = m_keepFor;
    s->hasJob = true;
    m_shared = s;
    std::thread(&Batch::run, std::move(s)).detach();
}

void FileChecks::check(StoredPaths documents, const PathMap& paths) {
    if (m_leftBehind > kMostLeftBehind) return;
    m_whole = true;
    m_lastGiven = documents.entries.size();
    hand(std::make_shared<const StoredPaths>(std::move(documents)), paths);
}

bool FileChecks::canCheckAgain(const PathMap& paths) const {
    return m_wholeDone && !(m_checking && m_whole) && m_leftBehind <= kMostLeftBehind &&
           m_wholePaths == paths;
}

void FileChecks::checkAgain(StoredPaths changedPaths, const std::vector<qint64>& deleted,
                            const PathMap& paths) {
    if (!canCheckAgain(paths)) return;
    bool marksChanged = false;
    for (qint64 id : deleted) marksChanged |= m_missing.remove(id);
    StoredPaths documents;
    QSet<qint64> given;
    for (size_t i = 0; i < changedPaths.entries.size(); ++i) {
        const qint64 id = changedPaths.entries[i].fileid;
        given.insert(id);
        if (changedPaths.entries[i].length == 0)
            marksChanged |= m_missing.remove(id);  // no path: nothing can be missing
        else
            documents.add(id, changedPaths.bytesOf(i));
    }
    // A check again under way is left unfinished: what it had not answered is checked here.
    if (m_checking && m_documents) {
        const QSet<qint64> gone(deleted.cbegin(), deleted.cend());
        for (size_t i = 0; i < m_documents->entries.size(); ++i) {
            const qint64 id = m_documents->entries[i].fileid;
            if (!given.contains(id) && !gone.contains(id))
                documents.add(id, m_documents->bytesOf(i));
        }
    }
    m_whole = false;
    m_lastGiven = changedPaths.entries.size();
    if (documents.entries.size() == 0) {
        if (m_checking) {
            // Nothing left of the check under way: its answers are not wanted.
            ++m_generation;
            m_checking = false;
            m_documents.reset();
            m_watch->stop();
            marksChanged = true;
        }
        if (marksChanged) emit changed();
        return;
    }
    if (marksChanged) emit changed();
    hand(std::make_shared<const StoredPaths>(std::move(documents)), paths);
}

void FileChecks::hand(std::shared_ptr<const StoredPaths> documents, const PathMap& paths) {
    ++m_generation;
    m_checking = true;
    m_documents = std::move(documents);
    m_paths = paths;
    m_watch->start();
    if (!m_shared) {
        startWorker(0);
        return;
    }
    std::lock_guard lock(m_shared->mutex);
    m_shared->generation = m_generation;
    m_shared->documents = m_documents;
    m_shared->paths = m_paths;
    m_shared->startAt = 0;
    m_shared->keepFor = m_keepFor;
    m_shared->hasJob = true;
    m_shared->wake.notify_all();
}

void FileChecks::watch() {
    if (!m_checking || !m_shared) {
        m_watch->stop();
        return;
    }
    const qint64 since = m_shared->since;
    if (since == 0 || nowMs() - since < m_patience) return;
    // The thread is left to end whenever its check does; its folder is left out from now on.
    const size_t position = m_shared->position;
    m_shared->stop = true;
    m_shared.reset();
    const QString stuck = m_paths.toLocal(m_documents->path(position));
    const QString root = m_paths.localRootOf(stuck);
    m_silent << (root.isEmpty() ? QFileInfo(stuck).path() : root);
    if (++m_leftBehind > kMostLeftBehind) {
        m_checking = false;
        m_watch->stop();
        emit changed();
        return;
    }
    startWorker(position + 1);
}

void FileChecks::take(quint64 generation, const std::vector<qint64>& missing,
                      const std::vector<qint64>& found, bool done) {
    if (generation != m_generation) return;
    for (qint64 id : found) m_missing.remove(id);
    for (qint64 id : missing) m_missing.insert(id, generation);
    if (done) {
        if (m_whole) {
            // Documents that are gone since the last check lose their marks too.
            m_missing.removeIf([generation](const auto& it) { return it.value() != generation; });
            m_wholeDone = true;
            m_wholePaths = m_paths;
        }
        m_checking = false;
        m_documents.reset();
        m_watch->stop();
    }
    emit changed();
}

}  // namespace paper
