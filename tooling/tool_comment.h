// The comment that names the new tool at a tool change: its kind, from the
// host's message table, and its sizes as the host writes lengths and angles.
#pragma once

namespace turretpost {

// Finds the tool that sits in the station and, when its shape has a comment,
// completes the open block with "(...)" and begins the next one. Writes
// nothing for a laser tool, an empty station, an unknown tool or a shape
// without a comment. Never flushes and never stops: the sizes go as the host
// wrote them, and a comment whose sizes would be cut, or that the block
// buffer has no room for, is left out.
void write_tool_comment(int station);

}  // namespace turretpost
