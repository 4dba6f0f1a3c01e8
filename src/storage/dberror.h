#pragma once

#include <QString>
#include <exception>

namespace paper {

// Every failure of the data layer: the message is the text the user-facing layer expects.
class DbError : public std::exception {
public:
    explicit DbError(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// A failure the user has answered already (a question about the row, closed by keeping the
// edit or dropping it): the operation stops as for any failure, and the failure handler shows
// nothing more.
class Abort : public DbError {
public:
    using DbError::DbError;
};

}  // namespace paper
