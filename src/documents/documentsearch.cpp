#include "documents/documentsearch.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace paper {

namespace {

constexpr size_t npos = std::string_view::npos;

// Appends text folded, without decoding, when it holds only characters whose folding is known
// here and that nothing composes with: ASCII (capitals become small letters), CJK ideographs
// U+3400..U+9FFF and CJK punctuation U+3001..U+3011 (kept), the ideographic space (a blank) and
// the full-width forms of ASCII U+FF01..U+FF5E (their ASCII letter, small). Leaves out as it was
// and returns false for any other text.
bool foldPlain(QByteArrayView text, std::string& out) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = size_t(text.size());
    const size_t base = out.size();
    // Folding never makes these characters longer.
    out.resize(base + n);
    char* to = out.data() + base;
    size_t w = 0;
    const auto small = [](unsigned c) { return char(c - 'A' < 26u ? c | 0x20 : c); };
    size_t i = 0;
    while (i < n) {
        // Eight ASCII characters at a time: capitals are those from 'A' up to, without, '['.
        if (i + 8 <= n) {
            quint64 x;
            std::memcpy(&x, s + i, 8);
            constexpr quint64 high = 0x8080808080808080ULL;
            if (!(x & high)) {
                const quint64 fromA = (x + 0x3F3F3F3F3F3F3F3FULL) & high;
                const quint64 pastZ = (x + 0x2525252525252525ULL) & high;
                x |= (fromA & ~pastZ) >> 2;
                std::memcpy(to + w, &x, 8);
                w += 8;
                i += 8;
                continue;
            }
        }
        const unsigned c = s[i];
        if (c < 0x80) {
            to[w++] = small(c);
            ++i;
            continue;
        }
        if (c < 0xE3 || c > 0xEF || i + 2 >= n || (s[i + 1] & 0xC0) != 0x80 ||
            (s[i + 2] & 0xC0) != 0x80) {
            out.resize(base);
            return false;
        }
        const unsigned code = ((c & 0x0F) << 12) | ((s[i + 1] & 0x3Fu) << 6) | (s[i + 2] & 0x3Fu);
        if ((code >= 0x3400 && code <= 0x9FFF) || (code >= 0x3001 && code <= 0x3011)) {
            to[w++] = char(c);
            to[w++] = char(s[i + 1]);
            to[w++] = char(s[i + 2]);
        } else if (code == 0x3000) {
            to[w++] = ' ';
        } else if (code >= 0xFF01 && code <= 0xFF5E) {
            to[w++] = small(code - 0xFEE0);
        } else {
            out.resize(base);
            return false;
        }
        i += 3;
    }
    out.resize(base + w);
    return true;
}

// Where needle first occurs in hay, or npos. Candidates are the places where the needle's first
// and last bytes both fit, sixteen places at a time.
size_t findBytes(std::string_view hay, std::string_view needle) {
    const size_t n = hay.size();
    const size_t k = needle.size();
    if (k == 0) return 0;
    if (n < k) return npos;
    const char* s = hay.data();
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8(needle.front());
    const __m128i last = _mm_set1_epi8(needle.back());
    for (; i + k - 1 + 16 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + k - 1));
        unsigned mask = unsigned(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
        while (mask) {
            const unsigned bit = unsigned(__builtin_ctz(mask));
            if (std::memcmp(s + i + bit, needle.data(), k) == 0) return i + bit;
            mask &= mask - 1;
        }
    }
#endif
    const size_t at = hay.substr(i).find(needle);
    return at == npos ? npos : i + at;
}

// How often word occurs in a few slices spread over the texts.
size_t sampleCount(std::string_view all, std::string_view word) {
    constexpr size_t slices = 8;
    constexpr size_t sliceBytes = 8192;
    size_t count = 0;
    for (size_t k = 0; k < slices; ++k) {
        const size_t from = all.size() / slices * k;
        std::string_view slice = all.substr(from, sliceBytes);
        for (size_t at = findBytes(slice, word); at != npos; at = findBytes(slice, word)) {
            ++count;
            slice.remove_prefix(at + word.size());
        }
    }
    return count;
}

}  // namespace

void DocumentSearch::clear() {
    m_nodes.clear();
    m_raw.clear();
    m_rawStart.assign(1, 0);
    m_folded.clear();
    m_foldedStart.clear();
    m_foldedValid = false;
}

void DocumentSearch::addText(QByteArrayView text) {
    m_raw.append(text.data(), size_t(text.size()));
    m_raw.push_back('\0');
}

void DocumentSearch::addDocument(int node, std::initializer_list<QByteArrayView> texts) {
    for (const QByteArrayView text : texts) addText(text);
    addDocument(node);
}

void DocumentSearch::addDocument(int node) {
    m_nodes.push_back(node);
    m_rawStart.push_back(quint32(m_raw.size()));
    m_foldedValid = false;
}

QString DocumentSearch::fold(const QString& text) {
    return text.normalized(QString::NormalizationForm_KC).toCaseFolded();
}

void DocumentSearch::foldUtf8(QByteArrayView text, std::string& out) {
    if (foldPlain(text, out)) return;
    const QByteArray folded = fold(QString::fromUtf8(text)).toUtf8();
    out.append(folded.constData(), size_t(folded.size()));
}

QStringList DocumentSearch::words(const QString& query) {
    return fold(query).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

void DocumentSearch::foldAll() const {
    if (m_foldedValid) return;
    m_folded.clear();
    m_folded.reserve(m_raw.size() + m_raw.size() / 8);
    m_foldedStart.clear();
    m_foldedStart.reserve(m_rawStart.size());
    m_foldedStart.push_back(0);
    for (size_t doc = 0; doc + 1 < m_rawStart.size(); ++doc) {
        const quint32 from = m_rawStart[doc];
        foldUtf8(QByteArrayView(m_raw.data() + from, qsizetype(m_rawStart[doc + 1] - from)),
                 m_folded);
        m_foldedStart.push_back(quint32(m_folded.size()));
    }
    m_foldedValid = true;
}

std::vector<int> DocumentSearch::find(const QString& query) const {
    std::vector<std::string> words;
    for (const QString& word : DocumentSearch::words(query)) {
        const QByteArray bytes = word.toUtf8();
        words.emplace_back(bytes.constData(), size_t(bytes.size()));
    }
    std::vector<int> found;
    if (words.empty() || m_nodes.empty()) return found;
    foldAll();
    const std::string_view all(m_folded);
    // The rarest word finds the candidates; the others are looked for in each candidate only.
    // How rare a word is, is judged from a few slices of the texts; ties go to the longest.
    if (words.size() > 1) {
        std::vector<std::pair<size_t, size_t>> rank;  // (occurrences in the slices, length)
        for (const std::string& w : words) rank.emplace_back(sampleCount(all, w), w.size());
        size_t best = 0;
        for (size_t i = 1; i < words.size(); ++i)
            if (rank[i].first < rank[best].first ||
                (rank[i].first == rank[best].first && rank[i].second > rank[best].second))
                best = i;
        std::swap(words[0], words[best]);
    }

    size_t pos = 0;
    while (pos < all.size()) {
        const size_t hit = findBytes(all.substr(pos), words.front());
        if (hit == npos) break;
        const auto after =
            std::upper_bound(m_foldedStart.cbegin(), m_foldedStart.cend(), quint32(pos + hit));
        const size_t doc = size_t(after - m_foldedStart.cbegin()) - 1;
        const size_t from = m_foldedStart[doc];
        const size_t to = m_foldedStart[doc + 1];
        const std::string_view texts = all.substr(from, to - from);
        const bool every = std::all_of(words.cbegin() + 1, words.cend(), [&](const std::string& w) {
            return findBytes(texts, w) != npos;
        });
        if (every) found.push_back(m_nodes[doc]);
        pos = to;
    }
    return found;
}

}  // namespace paper
