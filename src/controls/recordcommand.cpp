/*
 * Holds the one enabling rule for the ten record commands and the dispatch that runs them.
 * CursorFacts takes a snapshot of a cursor, and the rule reads only that snapshot. run calls the
 * matching cursor operation directly and does not consult the rule itself.
 */
#include "controls/recordcommand.h"

namespace paper {

CursorFacts CursorFacts::of(const TableCursor& cursor) {
    CursorFacts facts;
    facts.active = cursor.Active();
    // An inactive cursor keeps the defaults (bof and eof true, not modifiable, Inactive state),
    // and its other getters are never called.
    if (!facts.active) return facts;
    facts.bof = cursor.Bof();
    facts.eof = cursor.Eof();
    facts.canModify = cursor.CanModify();
    facts.state = cursor.State();
    return facts;
}

bool RecordCommandRules::enabled(RecordCommand command, const CursorFacts& f) {
    if (!f.active) return false;
    const bool editing = f.state == DataSetState::Edit || f.state == DataSetState::Insert;
    switch (command) {
        case RecordCommand::First:
        case RecordCommand::Prior:
            return !f.bof;
        case RecordCommand::Next:
        case RecordCommand::Last:
            return !f.eof;
        case RecordCommand::Insert:
        case RecordCommand::Refresh:
            return f.canModify;
        case RecordCommand::Edit:
            // Edit is offered only while browsing, and Post and Cancel only while editing or
            // inserting, so on a modifiable cursor one side of each pair is always off.
            return f.canModify && !editing;
        case RecordCommand::Post:
        case RecordCommand::Cancel:
            return f.canModify && editing;
        case RecordCommand::Delete:
            // Both flags set means the cursor has no rows.
            return f.canModify && !(f.bof && f.eof);
    }
    return false;
}

bool RecordCommandRules::enabled(RecordCommand command, const TableCursor* target) {
    if (!target) return false;
    // Any exception thrown while reading the cursor, of whatever type, turns into disabled.
    try {
        return enabled(command, CursorFacts::of(*target));
    } catch (...) {
        return false;  // a cursor that cannot answer is not a usable target
    }
}

void RecordCommandRules::run(RecordCommand command, TableCursor& target) {
    switch (command) {
        case RecordCommand::Insert:
            target.Insert();
            break;
        case RecordCommand::Delete:
            target.Delete();
            break;  // no question: deleted at once
        case RecordCommand::Edit:
            target.Edit();
            break;
        case RecordCommand::Post:
            target.Post();
            break;
        case RecordCommand::Cancel:
            target.Cancel();
            break;
        case RecordCommand::Refresh:
            target.Refresh();
            break;
        case RecordCommand::First:
            target.First();
            break;
        case RecordCommand::Prior:
            target.Prior();
            break;
        case RecordCommand::Next:
            target.Next();
            break;
        case RecordCommand::Last:
            target.Last();
            break;
    }
}

}  // namespace paper
