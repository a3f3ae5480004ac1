// The comment that names the new tool at a tool change: its kind, from the
// host's message table, and its sizes as the host writes lengths and angles.
#pragma once

namespace turretpost {

// Finds the tool that sits in the station and, when its shape has a comment,
// completes the open block with "(...)" and begins the next one. Writes
// nothing for a laser tool, an empty station, an unknown tool or a shape
// without a comment. Never flushes.
// False when the comment was written or there is none; true, a stop, when it
// was refused: a size without its number, a comment that would be cut, or no
// room in the block buffer. Nothing is written then.
[[nodiscard]] bool tool_comment_stops(int station);

}  // namespace turretpost
