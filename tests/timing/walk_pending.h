// The connection walk and its element lists are built on another branch;
// until both meet, the expectations that need them are skipped.
#pragma once

namespace TestSupport {

inline constexpr bool route_walk_pending = true;

}  // namespace TestSupport
