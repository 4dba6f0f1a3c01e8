/*
 * Keeps a cursor's rows in a file between starts of the program. The file holds the magic bytes,
 * then the header size in this machine's byte order, then a QDataStream header (identity, mark,
 * column count, row count), then the rows' bytes, then a checksum of all of these. saveLater
 * queues save on a one-thread pool so files are written in order, and waitForWrites lets queued
 * writes finish. load checks the length, magic and checksum before it trusts any size inside the
 * file, then appends the rows into the store, emptying it again on any mismatch.
 */
#include "cursor/rowcopy.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThreadPool>
#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

namespace paper::rowcopy {

namespace {

constexpr char kMagic[8] = {'p', 'a', 'p', 'e', 'r', 'r', 'w', '1'};
constexpr auto kStreamVersion = QDataStream::Qt_6_0;
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Catches a damaged file, not a forged one (only its owner can write it): every step is a
// bijection of the state, so any change within one eight-byte word always shows, and the
// length ends it, so does a file cut short. Fed in pieces of any size, it gives what one piece
// would.
class Checksum {
public:
    // Bytes are hashed in eight-byte words, and a partial word waits in m_word. Example: with 5
    // bytes pending and 10 added, 3 complete the word, which is stepped, and the other 7 become
    // the new pending word.
    void add(const char* data, qsizetype size) {
        m_size += quint64(size);
        if (m_pending > 0) {
            const qsizetype take = std::min<qsizetype>(size, 8 - m_pending);
            std::memcpy(m_word + m_pending, data, size_t(take));
            m_pending += int(take);
            data += take;
            size -= take;
            if (m_pending < 8) return;
            step(m_word);
            m_pending = 0;
        }
        for (; size >= 8; data += 8, size -= 8) step(data);
        std::memcpy(m_word, data, size_t(size));
        m_pending = int(size);
    }
    // Works on a copy of the state, so the sum can be read without ending it. The pending bytes
    // are mixed in one at a time before the length.
    quint64 result() const {
        quint64 h = m_h;
        for (int i = 0; i < m_pending; ++i) h = mix(h, static_cast<unsigned char>(m_word[i]));
        return mix(h, m_size);
    }

private:
    static quint64 mix(quint64 h, quint64 word) {
        h = (h ^ word) * 0xff51afd7ed558ccdull;
        return h ^ (h >> 32);
    }
    void step(const char* bytes) {
        quint64 word;
        std::memcpy(&word, bytes, sizeof word);
        m_h = mix(m_h, word);
    }

    quint64 m_h = 0x9e3779b97f4a7c15ull;
    quint64 m_size = 0;
    char m_word[8] = {};
    int m_pending = 0;
};

// The thread count is set once, by the initializer of the static `once`, the first time the pool
// is asked for.
QThreadPool& writers() {
    static QThreadPool pool;
    static const bool once = [] {
        // One at a time: copies of one file are written in the order they were handed over.
        pool.setMaxThreadCount(1);
        return true;
    }();
    Q_UNUSED(once);
    return pool;
}

// Returns false so a caller can return its result directly; the reason is filled in only when a
// place for it was given.
bool failed(QString* error, const QString& text) {
    if (error) *error = text;
    return false;
}

}  // namespace

QString defaultFolder() {
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    // Empty when the platform gives no writable cache location.
    return cache.isEmpty() ? QString() : QDir(cache).filePath(QStringLiteral("rows"));
}

QString fileFor(const QString& folder, const QString& identity) {
    // Only the first 40 hex digits (160 bits) of the SHA-256 name the file.
    const QByteArray hash =
        QCryptographicHash::hash(identity.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QDir(folder).filePath(QString::fromLatin1(hash.left(40)) + QStringLiteral(".rows"));
}

bool save(const Copy& copy, QString* error) {
    const QString folder = QFileInfo(copy.file).absolutePath();
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder)) return failed(error, QStringLiteral("cannot make %1").arg(folder));
    // The rows are the register's: nobody but the desktop's user reads them.
    QFile::setPermissions(folder, kOwnerOnly | QFileDevice::ExeOwner);

    QByteArray header;
    {
        QDataStream out(&header, QIODevice::WriteOnly);
        out.setVersion(kStreamVersion);
        out << copy.identity << copy.mark << qint32(copy.store.columnCount())
            << qint64(copy.rows.size());
    }
    // QSaveFile writes to a temporary file, and only commit puts it in place; cancelWriting leaves
    // the earlier file as it was.
    QSaveFile out(copy.file);
    if (!out.open(QIODevice::WriteOnly)) return failed(error, out.errorString());
    out.setPermissions(kOwnerOnly);
    Checksum sum;
    QByteArray piece;
    // Rows are gathered into pieces of about 1 MiB, so each write and each checksum call covers
    // many rows.
    constexpr qsizetype kPiece = qsizetype(1) << 20;
    piece.reserve(kPiece + 4096);
    const auto flush = [&] {
        sum.add(piece.constData(), piece.size());
        const bool written = out.write(piece) == piece.size();
        piece.clear();
        return written;
    };
    piece.append(kMagic, sizeof kMagic);
    const quint32 headerSize = quint32(header.size());
    piece.append(reinterpret_cast<const char*>(&headerSize), sizeof headerSize);
    piece.append(header);
    bool written = true;
    for (const int row : copy.rows) {
        piece.append(copy.store.rowBytes(row));
        // flush() stands left of &&, so it runs even after a failed write and the sum still sees
        // every byte; the failure is kept in `written`.
        if (piece.size() >= kPiece) written = flush() && written;
    }
    written = flush() && written;
    // Covers the magic, the header size, the header and the rows, but not its own eight bytes.
    const quint64 total = sum.result();
    written = written && out.write(reinterpret_cast<const char*>(&total), sizeof total) ==
                             qint64(sizeof total);
    if (!written) {
        const QString reason = out.errorString();
        out.cancelWriting();
        return failed(error, reason);
    }
    if (!out.commit()) return failed(error, out.errorString());
    return true;
}

void saveLater(Copy copy) {
    auto task = std::make_shared<Copy>(std::move(copy));
    // The task holds the Copy through a shared pointer, so the callable the pool stores can be
    // copied while the Copy stays one object.
    writers().start([task] {
        QString error;
        if (!save(*task, &error))
            qWarning("paper: the rows of %s are not kept for the next start: %s",
                     qUtf8Printable(task->table), qUtf8Printable(error));
    });
}

void waitForWrites() { writers().waitForDone(); }

bool load(const QString& file, const QString& identity, int columns, RowStore& store,
          QByteArray& mark) {
    // Cleared first, so every false return leaves the store empty with the given column count.
    store.clear(columns);
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) return false;
    const qint64 size = in.size();
    // The smallest possible file: magic, header size and checksum, with nothing in between.
    constexpr qint64 kLeast = qint64(sizeof kMagic) + 4 + 8;
    if (size < kLeast) return false;
    // Mapped: the rows go from the page cache straight into the store.
    QByteArray readWhole;
    // When mapping fails, the whole file is read instead; a short read is a failure.
    const char* data = reinterpret_cast<const char*>(in.map(0, size));
    if (!data) {
        readWhole = in.readAll();
        if (readWhole.size() != size) return false;
        data = readWhole.constData();
    }
    quint64 stored;
    std::memcpy(&stored, data + size - 8, sizeof stored);
    Checksum sum;
    sum.add(data, size - 8);
    // The checksum is checked before the header size stored in the file is used, so a damaged size
    // cannot direct the reads below.
    if (std::memcmp(data, kMagic, sizeof kMagic) != 0 || sum.result() != stored) return false;
    quint32 headerSize;
    std::memcpy(&headerSize, data + sizeof kMagic, sizeof headerSize);
    const qint64 bodyStart = qint64(sizeof kMagic) + 4 + qint64(headerSize);
    // Refuses a header that would run into the checksum's last eight bytes.
    if (bodyStart > size - 8) return false;

    QString storedIdentity;
    qint32 storedColumns = 0;
    qint64 rows = 0;
    {
        const QByteArray header = QByteArray::fromRawData(data + sizeof kMagic + 4, headerSize);
        QDataStream stream(header);
        stream.setVersion(kStreamVersion);
        stream >> storedIdentity >> mark >> storedColumns >> rows;
        if (stream.status() != QDataStream::Ok) return false;
    }
    // The identity and column count must match the caller's, and the mark must not be empty. A row
    // count above the file size or above int's range is refused before reserveRows uses it.
    if (storedIdentity != identity || storedColumns != columns || rows < 0 || mark.isEmpty() ||
        rows > size || rows > std::numeric_limits<int>::max())
        return false;

    QByteArrayView body(data + bodyStart, size - 8 - bodyStart);
    store.reserveRows(int(rows));
    store.reserveBytes(body.size());
    // appendRowBytes returns the bytes one row took, and 0 stops the loop. The check below refuses
    // a copy whose rows ran out early or left bytes over.
    for (qint64 r = 0; r < rows; ++r) {
        const qsizetype used = store.appendRowBytes(body);
        if (used == 0) break;
        body = body.sliced(used);
    }
    if (store.rowCount() != rows || !body.isEmpty()) {
        store.clear(columns);
        return false;
    }
    store.settle();
    return true;
}

// The result of remove is not checked, so a file that is already gone is simply ignored.
void drop(const QString& file) { QFile::remove(file); }

}  // namespace paper::rowcopy
