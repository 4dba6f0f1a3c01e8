#pragma once

#include <QString>
#include <exception>

namespace paper {

// Every failure of the data layer. The message is the text that callers and tests expect (the
// cursor's own texts, the engine's); the box that the user sees is written from the rest: what
// was being done, whether the connection was lost, and a text in the user's language where the
// program itself says what went wrong.
class DbError : public std::exception {
public:
    // What the user was doing when it failed; the box names it first.
    enum class During { Unknown, Open, Post, Delete, Refresh, Conversion };

    explicit DbError(QString message)
        : m_message(std::move(message)), m_utf8(m_message.toUtf8()), m_during(current()) {}
    // shown: what went wrong in the user's language; the message stays for callers and tests.
    DbError(QString message, QString shown) : DbError(std::move(message)) {
        m_shown = std::move(shown);
    }

    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

    // Empty when the message is the database's own text, shown as it is after the action.
    const QString& shown() const noexcept { return m_shown; }
    During during() const noexcept { return m_during; }
    bool connectionLost() const noexcept { return m_connectionLost; }

    // The first caller that knows what was being done says so; outer ones change nothing.
    DbError& whileDoing(During during) {
        if (m_during == During::Unknown) m_during = during;
        return *this;
    }
    DbError& lostConnection() {
        m_connectionLost = true;
        return *this;
    }

    // While one lives, every DbError made on this thread says that this was being done (the
    // innermost one counts: a post that settling starts inside a move is a post).
    class Doing {
    public:
        explicit Doing(During during) : m_outer(current()) { current() = during; }
        ~Doing() { current() = m_outer; }
        Doing(const Doing&) = delete;
        Doing& operator=(const Doing&) = delete;

    private:
        During m_outer;
    };

private:
    static During& current() {
        thread_local During during = During::Unknown;
        return during;
    }

    QString m_message;
    QByteArray m_utf8;
    QString m_shown;
    During m_during;
    bool m_connectionLost = false;
};

// A failure the user has answered already (a question about the row, closed by keeping the
// edit or dropping it): the operation stops as for any failure, and the failure handler shows
// nothing more.
class Abort : public DbError {
public:
    using DbError::DbError;
};

}  // namespace paper
