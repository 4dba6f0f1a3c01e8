#include "cursor/rowcopy.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <cstring>
#include <limits>

namespace paper::rowcopy {

namespace {

constexpr char kMagic[8] = {'p', 'a', 'p', 'e', 'r', 'r', 'w', '1'};
constexpr auto kStreamVersion = QDataStream::Qt_6_0;
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Catches a damaged file, not a forged one (only its owner can write it): every step is a
// bijection of the state, so any change within one eight-byte word always shows, and the
// length is part of the seed, so does a file cut short.
quint64 checksum(const char* data, qsizetype size) {
    quint64 h = 0x9e3779b97f4a7c15ull ^ quint64(size);
    const auto step = [&h](quint64 word) {
        h = (h ^ word) * 0xff51afd7ed558ccdull;
        h ^= h >> 32;
    };
    qsizetype i = 0;
    for (; i + 8 <= size; i += 8) {
        quint64 word;
        std::memcpy(&word, data + i, sizeof word);
        step(word);
    }
    for (; i < size; ++i) step(static_cast<unsigned char>(data[i]));
    return h;
}

bool failed(QString* error, const QString& text) {
    if (error) *error = text;
    return false;
}

}  // namespace

QString defaultFolder() {
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    return cache.isEmpty() ? QString() : QDir(cache).filePath(QStringLiteral("rows"));
}

QString fileFor(const QString& folder, const QString& identity) {
    const QByteArray hash =
        QCryptographicHash::hash(identity.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QDir(folder).filePath(QString::fromLatin1(hash.left(40)) + QStringLiteral(".rows"));
}

bool save(const QString& file, const QString& identity, const RowStore& store,
          const RowOrder& order, const QByteArray& mark, QString* error) {
    const QString folder = QFileInfo(file).absolutePath();
    if (!QDir().mkpath(folder)) return failed(error, QStringLiteral("cannot make %1").arg(folder));
    // The rows are the register's: nobody but the desktop's user reads them.
    QFile::setPermissions(folder, kOwnerOnly | QFileDevice::ExeOwner);

    QByteArray header;
    {
        QDataStream out(&header, QIODevice::WriteOnly);
        out.setVersion(kStreamVersion);
        out << identity << mark << qint32(store.columnCount()) << qint64(order.size());
    }
    qsizetype body = 0;
    for (const int row : order) body += store.rowBytes(row).size();
    QByteArray bytes;
    bytes.reserve(qsizetype(sizeof kMagic) + 4 + header.size() + body + 8);
    bytes.append(kMagic, sizeof kMagic);
    const quint32 headerSize = quint32(header.size());
    bytes.append(reinterpret_cast<const char*>(&headerSize), sizeof headerSize);
    bytes.append(header);
    for (const int row : order) bytes.append(store.rowBytes(row));
    const quint64 sum = checksum(bytes.constData(), bytes.size());
    bytes.append(reinterpret_cast<const char*>(&sum), sizeof sum);

    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) return failed(error, out.errorString());
    out.setPermissions(kOwnerOnly);
    if (out.write(bytes) != bytes.size()) {
        out.cancelWriting();
        return failed(error, out.errorString());
    }
    if (!out.commit()) return failed(error, out.errorString());
    return true;
}

bool load(const QString& file, const QString& identity, int columns, RowStore& store,
          QByteArray& mark) {
    store.clear(columns);
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) return false;
    const qint64 size = in.size();
    constexpr qint64 kLeast = qint64(sizeof kMagic) + 4 + 8;
    if (size < kLeast) return false;
    // Mapped: the rows go from the page cache straight into the store.
    QByteArray readWhole;
    const char* data = reinterpret_cast<const char*>(in.map(0, size));
    if (!data) {
        readWhole = in.readAll();
        if (readWhole.size() != size) return false;
        data = readWhole.constData();
    }
    quint64 sum;
    std::memcpy(&sum, data + size - 8, sizeof sum);
    if (std::memcmp(data, kMagic, sizeof kMagic) != 0 || checksum(data, size - 8) != sum)
        return false;
    quint32 headerSize;
    std::memcpy(&headerSize, data + sizeof kMagic, sizeof headerSize);
    const qint64 bodyStart = qint64(sizeof kMagic) + 4 + qint64(headerSize);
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
    if (storedIdentity != identity || storedColumns != columns || rows < 0 || mark.isEmpty() ||
        rows > size || rows > std::numeric_limits<int>::max())
        return false;

    QByteArrayView body(data + bodyStart, size - 8 - bodyStart);
    store.reserveRows(int(rows));
    store.reserveBytes(body.size());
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

void drop(const QString& file) { QFile::remove(file); }

}  // namespace paper::rowcopy
