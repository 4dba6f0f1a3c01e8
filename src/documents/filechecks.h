#pragma once

#include <QByteArrayView>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "register/pathmap.h"
#include "support/largememory.h"

class QTimer;

namespace paper {

// The documents whose files are to be checked: each one's key and stored path (UTF-8, in one
// buffer, so that a large register is handed over in two blocks).
struct StoredPaths {
    struct Entry {
        qint64 fileid;
        quint32 offset;
        quint32 length;
    };
    // In memory that a large register fills without a fault per page, kept for the next one.
    LargeArray<Entry> entries;
    LargeArray<char> bytes;

    void add(qint64 fileid, QByteArrayView path);
    QString path(size_t i) const;
    QByteArrayView bytesOf(size_t i) const {
        return QByteArrayView(bytes.data() + entries[i].offset, qsizetype(entries[i].length));
    }
};

// Finds out, off the user interface thread, which documents' files are not on this desktop.
// The checks run on a thread of their own at the lowest priority; they never hold up the
// window, also when a check never returns (a network share that hangs): after patience a
// folder that does not answer is left out and the checks go on with a new thread, the old
// one left to end when its check does. Answers are kept for keepFor, so that a rebuild after a
// post checks only what changed. Marks arrive as checks finish (changed()).
class FileChecks : public QObject {
    Q_OBJECT
public:
    // Whether a file is there; it may take long or never return.
    using Checker = std::function<bool(const QString& localPath)>;
    // What every FileChecks made afterwards asks; null: the file system. For tests.
    static void setChecker(Checker checker);

    explicit FileChecks(QObject* parent = nullptr);
    // Never waits for a check.
    ~FileChecks() override;

    void setKeepFor(int ms) { m_keepFor = ms; }
    void setPatience(int ms);

    // Checks the files of these documents (mapped by paths) in place of any check under way;
    // the marks of documents not among them go once it has finished.
    void check(StoredPaths documents, const PathMap& paths);
    // True when a whole check with these paths has finished and none is under way: the marks
    // then stand for every document, and checkAgain can keep all but a few.
    bool canCheckAgain(const PathMap& paths) const;
    // Checks again only the documents that changed (their keys and paths as stored now; an
    // empty path: nothing to look for) and drops the marks of those deleted; every other
    // document keeps its mark. Documents of a checkAgain under way that are not among them are
    // checked with them. Sound only when canCheckAgain holds.
    void checkAgain(StoredPaths changedPaths, const std::vector<qint64>& deleted,
                    const PathMap& paths);
    // How the paths of the last check or checkAgain were mapped.
    const PathMap& lastPaths() const { return m_paths; }
    // How many documents the last check or checkAgain was given, and whether it was a check.
    size_t lastGiven() const { return m_lastGiven; }
    bool lastWasWhole() const { return m_whole; }

    bool isMissing(qint64 fileid) const { return m_missing.contains(fileid); }
    int missingCount() const { return int(m_missing.size()); }
    // True while documents of the last check have not been answered.
    bool isChecking() const { return m_checking; }
    // Folders left out because a check in them did not return.
    QStringList silentFolders() const { return m_silent; }

signals:
    void changed();

private:
    struct Shared;
    struct Batch;
    void startWorker(size_t from);
    void hand(std::shared_ptr<const StoredPaths> documents, const PathMap& paths);
    void take(quint64 generation, const std::vector<qint64>& missing,
              const std::vector<qint64>& found, bool done);
    void watch();

    std::shared_ptr<Shared> m_shared;
    QTimer* m_watch;
    // The documents of the check under way and how their paths map; kept to name a folder
    // that does not answer.
    std::shared_ptr<const StoredPaths> m_documents;
    PathMap m_paths;
    QStringList m_silent;
    // The documents found missing, each with the check that found it so.
    QHash<qint64, quint64> m_missing;
    quint64 m_generation = 0;
    bool m_checking = false;
    // Whether the check under way or last made is a whole one; whether one has finished, and
    // with which paths.
    bool m_whole = false;
    bool m_wholeDone = false;
    PathMap m_wholePaths;
    size_t m_lastGiven = 0;
    int m_leftBehind = 0;
    int m_keepFor = 60000;
    int m_patience = 3000;
};

}  // namespace paper
