#pragma once

#include <QString>

namespace paper::pgurl {

// True for a postgresql:// or postgres:// URL.
bool isUrl(const QString& text);

// Why the URL cannot be used: it holds a password, or libpq cannot read it. Empty when it
// can. The text never repeats a password.
QString refusal(const QString& url);

// The URL with any password taken out (from the user part and from the query).
QString withoutPassword(const QString& url);

// The user the connection logs in as: the URL's, else libpq's default (PGUSER, then the
// system user name).
QString user(const QString& url);

// Takes every password the URL holds out of a text (an error message, say).
QString scrub(const QString& text, const QString& url);

}  // namespace paper::pgurl
