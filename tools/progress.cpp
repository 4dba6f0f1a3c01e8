/*
 * Draws "label done/total" on one terminal line. setDone redraws at most every 200 ms, or when
 * done reaches the total. The destructor clears the line only if something was drawn.
 */
#include "tools/progress.h"

namespace paper::paperdb {

Progress::Progress(QTextStream& stream, bool terminal, QString label, qint64 total)
    : m_stream(stream), m_terminal(terminal), m_label(std::move(label)), m_total(total) {
    // The timer starts at construction, so a setDone within the first 200 ms draws only when it is
    // already complete.
    m_sinceDraw.start();
}

Progress::~Progress() {
    if (!m_drawn) return;
    m_stream << "\r\x1b[K";
    m_stream.flush();
}

void Progress::setDone(qint64 done) {
    m_done = done;
    if (m_terminal && (m_sinceDraw.elapsed() >= 200 || done == m_total)) draw();
}

void Progress::draw() {
    m_stream << "\r\x1b[K" << m_label << ' ' << m_done << '/' << m_total;
    m_stream.flush();
    m_drawn = true;
    m_sinceDraw.restart();
}

}  // namespace paper::paperdb
