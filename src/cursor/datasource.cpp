/*
 * Keeps the two-way registration between data links and a data source, and between a source and
 * its cursor. A link or source that is destroyed first takes itself off the other side's list.
 */
#include "cursor/datasource.h"

#include "cursor/tablecursor.h"

namespace paper {

DataLink::~DataLink() { setDataSource(nullptr); }

void DataLink::setDataSource(DataSource* source) {
    if (m_source == source) return;
    // A link sits in the list of at most one source, so it is taken off the old list before it
    // joins the new one.
    if (m_source) m_source->m_links.removeAll(this);
    m_source = source;
    if (m_source) m_source->m_links.append(this);
}

TableCursor* DataLink::dataSet() const { return m_source ? m_source->DataSet() : nullptr; }

bool DataLink::active() const {
    const TableCursor* cursor = dataSet();
    return cursor && cursor->Active();
}

DataSource::DataSource(QObject* parent) : QObject(parent) {}

DataSource::~DataSource() {
    // Going away tells nobody anything: a detail must not settle (and post) because the
    // window that owns both is being destroyed.
    if (m_dataSet) m_dataSet->detachSource(this);
    // Links are cleared directly because setDataSource would remove them from m_links while this
    // loop walks it.
    for (DataLink* link : std::as_const(m_links)) link->m_source = nullptr;
}

void DataSource::setDataSet(TableCursor* cursor) {
    if (m_dataSet == cursor) return;
    if (m_dataSet) m_dataSet->detachSource(this);
    m_dataSet = cursor;
    if (m_dataSet) m_dataSet->attachSource(this);
    // Every link hears activeChanged and then dataSetChanged, even when the old and new cursors
    // share the same open state.
    forEachLink([](DataLink* link) {
        link->activeChanged();
        link->dataSetChanged();
    });
}

bool DataSource::Edit() {
    if (!m_dataSet || !m_dataSet->Active()) return false;
    if (m_autoEdit && m_dataSet->State() == DataSetState::Browse) m_dataSet->Edit();
    // With AutoEdit off a browsing cursor stays browsing and false comes back, but an edit started
    // elsewhere still counts as true.
    return m_dataSet->State() == DataSetState::Edit || m_dataSet->State() == DataSetState::Insert;
}

}  // namespace paper
