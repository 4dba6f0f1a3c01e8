/*
 * Keeps passwords out of PostgreSQL URLs and out of the messages about them. A password is looked
 * for in three places: the user part before '@', each password= query parameter, and libpq's own
 * parse of the URL, which yields the decoded form. refusal rejects a URL in which any is found,
 * withoutPassword strips them from the text, and scrub masks every found text in a message. user
 * takes the login name from the URL, else from libpq's connection defaults.
 */
#include "storage/postgres/pgurl.h"

#include <libpq-fe.h>

#include <QRegularExpression>
#include <QStringList>

namespace paper::pgurl {

namespace {

const QRegularExpression& userInfo() {
    // scheme, then the user part up to '@' (before the host, which holds no '@' or '/').
    static const QRegularExpression re(QStringLiteral("^(postgres(?:ql)?://)([^@/?#]*)@"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression& passwordParameter() {
    // Group 1 is the separator before the parameter; a following '&' is taken into the match so
    // that removing it leaves exactly one separator.
    static const QRegularExpression re(QStringLiteral("([?&])password=([^&#]*)&?"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

// The options libpq reads from the URL; empty when it cannot read it.
QList<QPair<QString, QString>> options(const QString& url, QString* error = nullptr) {
    QList<QPair<QString, QString>> result;
    char* message = nullptr;
    PQconninfoOption* parsed = PQconninfoParse(url.toUtf8().constData(), &message);
    if (!parsed) {
        if (error)
            *error =
                message ? QString::fromUtf8(message).trimmed() : QStringLiteral("out of memory");
        // libpq allocates the message, so libpq has to free it.
        PQfreemem(message);
        return result;
    }
    for (PQconninfoOption* o = parsed; o->keyword; ++o)
        if (o->val) result.append({QString::fromUtf8(o->keyword), QString::fromUtf8(o->val)});
    PQconninfoFree(parsed);
    return result;
}

QString option(const QList<QPair<QString, QString>>& all, const char* keyword) {
    for (const auto& [key, value] : all)
        if (key == QLatin1String(keyword)) return value;
    // Empty when the keyword is absent.
    return {};
}

// Every text that may be a password in the URL, as written and as libpq decodes it.
QStringList passwords(const QString& url) {
    QStringList found;
    const auto user = userInfo().match(url);
    if (user.hasMatch()) {
        const QString info = user.captured(2);
        const qsizetype colon = info.indexOf(QLatin1Char(':'));
        if (colon >= 0) found << info.mid(colon + 1);
    }
    auto it = passwordParameter().globalMatch(url);
    while (it.hasNext()) found << it.next().captured(2);
    // libpq's decoded value catches a percent-encoded password that the raw patterns above hold
    // only in its encoded form.
    found << option(options(url), "password");
    // Drops empty finds, so a URL such as "user:@host" reports no password.
    found.removeAll(QString());
    // The longest first, so that a password holding another is taken out whole.
    std::sort(found.begin(), found.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    return found;
}

}  // namespace

bool isUrl(const QString& text) {
    return text.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
           text.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

QString refusal(const QString& url) {
    if (!isUrl(url))
        return QStringLiteral("'%1' is not a PostgreSQL URL (postgresql://host[:port]/dbname).")
            .arg(withoutPassword(url));
    // The password test comes before the parse, so that a URL holding a password is always refused
    // for that reason.
    if (!passwords(url).isEmpty())
        return QStringLiteral(
            "The database URL holds a password, and a password is never written there. Take it "
            "out of the URL and put it where the PostgreSQL client looks for it: the user's "
            "~/.pgpass file (or the file that PGPASSFILE names), or a connection service file "
            "(~/.pg_service.conf, PGSERVICEFILE).");
    QString error;
    options(url, &error);
    // libpq's message may quote the URL, so it is scrubbed before it is shown.
    if (!error.isEmpty())
        return QStringLiteral("The database URL cannot be read: %1").arg(scrub(error, url));
    return {};
}

QString withoutPassword(const QString& url) {
    if (!isUrl(url)) {
        // The key=value form: password=secret or password='a secret'.
        static const QRegularExpression keyValue(
            QStringLiteral("\\s*\\bpassword\\s*=\\s*('(?:[^'\\\\]|\\\\.)*'?|\\S*)"),
            QRegularExpression::CaseInsensitiveOption);
        // Also removes a quoted value with backslash escapes, together with the spaces in front of
        // the key.
        return QString(url).remove(keyValue).trimmed();
    }
    QString text = url;
    const auto user = userInfo().match(text);
    if (user.hasMatch()) {
        const QString info = user.captured(2);
        const qsizetype colon = info.indexOf(QLatin1Char(':'));
        // "ann:pw@" becomes "ann@"; a user part with no colon is left as it is.
        if (colon >= 0) text.replace(user.capturedStart(2), info.size(), info.left(colon));
    }
    // Matches again after each removal because the offsets move: "?password=x&sslmode=require"
    // becomes "?sslmode=require", and "?a=1&password=x" becomes "?a=1".
    for (;;) {
        const auto m = passwordParameter().match(text);
        if (!m.hasMatch()) break;
        // Keep the separator in front when more parameters follow.
        const bool more = m.captured(0).endsWith(QLatin1Char('&'));
        text.replace(m.capturedStart(0), m.capturedLength(0), more ? m.captured(1) : QString());
    }
    return text;
}

QString user(const QString& url) {
    const QString given = option(options(url), "user");
    if (!given.isEmpty()) return given;
    QString fallback;
    // PQconndefaults can return null, and the result is then empty.
    if (PQconninfoOption* defaults = PQconndefaults()) {
        for (PQconninfoOption* o = defaults; o->keyword; ++o)
            if (qstrcmp(o->keyword, "user") == 0 && o->val) fallback = QString::fromUtf8(o->val);
        PQconninfoFree(defaults);
    }
    return fallback;
}

QString scrub(const QString& text, const QString& url) {
    QString result = text;
    for (const QString& password : passwords(url))
        result.replace(password, QStringLiteral("********"));
    return result;
}

}  // namespace paper::pgurl
