#pragma once

#include <array>

#include "cursor/tablecursor.h"

namespace paper {

// The ten record commands, in the order the record navigator shows its buttons. The frame's
// command bars and the navigator offer the same commands, enabled by the one rule below.
enum class RecordCommand { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh };

inline constexpr std::array<RecordCommand, 10> kRecordCommands = {
    RecordCommand::First,  RecordCommand::Prior,   RecordCommand::Next, RecordCommand::Last,
    RecordCommand::Insert, RecordCommand::Delete,  RecordCommand::Edit, RecordCommand::Post,
    RecordCommand::Cancel, RecordCommand::Refresh,
};

// What the enabling rule reads from a target cursor.
struct CursorFacts {
    bool active = false;
    bool bof = true;
    bool eof = true;
    bool canModify = false;
    DataSetState state = DataSetState::Inactive;

    // An inactive cursor answers only Active.
    static CursorFacts of(const TableCursor& cursor);
};

class RecordCommandRules {
public:
    static bool enabled(RecordCommand command, const CursorFacts& facts);
    // No target (null) means disabled, and so does a cursor that cannot answer.
    static bool enabled(RecordCommand command, const TableCursor* target);
    // Calls the cursor operation of the command (Delete asks no question). Failures propagate.
    static void run(RecordCommand command, TableCursor& target);
};

}  // namespace paper
